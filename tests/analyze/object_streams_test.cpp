// Object streams expanded into ordinary objects, cross-reference streams left
// out, and the streams that cannot be read left as they are.
#include <gtest/gtest.h>
#include <zlib.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analyze/expand_object_streams.h"
#include "analyze/obj_table.h"
#include "pdf_fixture.h"

namespace quire_test {
namespace {

using member = std::pair<long, std::string>;

std::string zlib_compress(const std::string &s) {
  uLongf len = compressBound(static_cast<uLong>(s.size()));
  std::string out(len, '\0');
  compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(s.data()),
            static_cast<uLong>(s.size()), 9);
  out.resize(len);
  return out;
}

// The decoded form of an object stream: the index, then the members, each
// after a blank. Returns the data and sets first to the index's length.
std::string objstm_data(const std::vector<member> &members, long &first) {
  std::string index, body;
  for (const member &m : members) {
    index += std::to_string(m.first) + " " + std::to_string(body.size()) + " ";
    body += m.second + " ";
  }
  first = static_cast<long>(index.size());
  return index + body;
}

// One object stream object with the given data and dictionary entries.
std::string objstm_object(long num, const std::string &data, long n, long first, const std::string &extra) {
  return std::to_string(num) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(n) + " /First " +
         std::to_string(first) + " /Length " + std::to_string(data.size()) + " " + extra +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

std::string flate_objstm(long num, const std::vector<member> &members) {
  long first = 0;
  std::string data = objstm_data(members, first);
  return objstm_object(num, zlib_compress(data), static_cast<long>(members.size()), first,
                       "/Filter /FlateDecode");
}

// The table of the bytes after expansion; the bytes stay alive with it, since
// stream data points into them.
struct expansion {
  std::unique_ptr<std::string> bytes;
  quire::obj_list table;
};

expansion expand(const std::string &body) {
  expansion x{std::make_unique<std::string>("%PDF-1.5\n" + body), {}};
  x.table = scan(*x.bytes);
  quire::expand_object_streams(x.table);
  return x;
}

// (number, text) of every entry, and whether it still has a stream.
std::vector<member> contents(const expansion &x) {
  const quire::obj_list &t = x.table;
  std::vector<member> v;
  for (const quire::obj_entry &e : t.entries)
    v.emplace_back(e.num, e.has_stream ? "<stream>" : std::string(e.text.get(), e.text_len));
  return v;
}

const std::vector<member> three = {{10, "<< /Type /Page >>"}, {11, "[1 2 3]"}, {12, "(str)"}};

TEST(ExpandObjectStreams, MembersStandWhereTheirStreamStood) {
  std::string body = "1 0 obj (a) endobj\n" + flate_objstm(5, three) + "2 0 obj (b) endobj\n";
  expansion x = expand(body);
  const quire::obj_list &t = x.table;
  EXPECT_EQ(contents(x), (std::vector<member>{{1, " (a) "}, {10, "<< /Type /Page >>"}, {11, "[1 2 3]"},
                                               {12, "(str)"}, {2, " (b) "}}));
  const quire::obj_entry &m = t.entries[1];
  EXPECT_EQ(m.is_page, 1);
  EXPECT_EQ(m.gen, 0);
  EXPECT_EQ(m.header_pos, -1);
  EXPECT_EQ(m.dict_pos, -1);
  EXPECT_EQ(m.stream_pos, -1);
  EXPECT_EQ(m.page_index, -1);
  EXPECT_EQ(m.stream_data, nullptr);
  EXPECT_EQ(m.endobj_pos, 0);
  // Where it came from: the object stream's header, and its place in the index.
  EXPECT_EQ(m.container_pos, static_cast<std::int64_t>(x.bytes->find("5 0 obj")));
  EXPECT_EQ(t.entries[3].member_index, 2);
  EXPECT_EQ(t.entries[0].container_pos, -1);
}

// A cross-reference stream is marked as one and left out when each number's
// definition is chosen, with any earlier definition of its number: the last
// definition of 7 is the stream, which is no object of the document.
TEST(ExpandObjectStreams, CrossReferenceStreamsVanish) {
  std::string body = "7 0 obj (an earlier 7) endobj\n"
                     "7 0 obj << /Type /XRef /Size 8 /W [1 2 1] >> stream\nxyz\nendstream endobj\n"
                     "8 0 obj << /Type /XRefStm >> stream\nxyz\nendstream endobj\n";
  expansion x = expand(body);
  ASSERT_EQ(x.table.entries.size(), 3u);
  EXPECT_EQ(x.table.entries[1].is_xref_stream, 1);
  EXPECT_EQ(x.table.entries[2].is_xref_stream, 0);
  quire::dedup_objects(x.table);
  EXPECT_EQ(contents(x), (std::vector<member>{{8, "<stream>"}}));
}

TEST(ExpandObjectStreams, Filters) {
  long first = 0;
  std::string data = objstm_data(three, first);

  // No filter: the raw bytes.
  EXPECT_EQ(contents(expand(objstm_object(5, data, 3, first, ""))).size(), 3u);

  // ASCIIHexDecode alone is not read: the stream stays, its members missing.
  EXPECT_EQ(contents(expand(objstm_object(5, data, 3, first, "/Filter /ASCIIHexDecode"))),
            (std::vector<member>{{5, "<stream>"}}));

  // With FlateDecode anywhere in the filter array the data goes to the
  // inflater as it is: zlib data is read, ASCII85 text is not.
  EXPECT_EQ(contents(expand(objstm_object(5, zlib_compress(data), 3, first,
                                            "/Filter [/ASCII85Decode /FlateDecode]")))
                .size(),
            3u);
  EXPECT_EQ(contents(expand(objstm_object(5, "87cURD]i,\"Ebo80~>", 3, first,
                                            "/Filter [/ASCII85Decode /FlateDecode]"))),
            (std::vector<member>{{5, "<stream>"}}));
}

// A zlib stream of two stored blocks, the second one broken (its length's
// complement is wrong): the decoder gives the first block's bytes.
std::string damaged_after(const std::string &good, const std::string &lost) {
  auto le16 = [](std::size_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; };
  std::string z = "\x78\x01";
  z += '\0';  // stored, not final
  z += le16(good.size()) + le16(~good.size() & 0xFFFF) + good;
  z += '\x01';  // stored, final
  z += le16(lost.size()) + le16(lost.size()) + lost;
  return z;
}

TEST(ExpandObjectStreams, DamagedAndTruncatedData) {
  long first = 0;
  std::string data = objstm_data(three, first);  // members at first + 0, 18, 26

  // Damage inside the last member: the members before it are whole, and
  // it ends where the good bytes end.
  std::size_t cut = static_cast<std::size_t>(first) + 26 + 3;
  std::string z = damaged_after(data.substr(0, cut), data.substr(cut));
  EXPECT_EQ(contents(expand(objstm_object(5, z, 3, first, "/Filter /FlateDecode"))),
            (std::vector<member>{{10, "<< /Type /Page >>"}, {11, "[1 2 3]"}, {12, "(st"}}));

  // Damage inside the second member: it and the third lie beyond the good bytes.
  cut = static_cast<std::size_t>(first) + 18 + 3;
  z = damaged_after(data.substr(0, cut), data.substr(cut));
  EXPECT_EQ(contents(expand(objstm_object(5, z, 3, first, "/Filter /FlateDecode"))),
            (std::vector<member>{{10, "<< /Type /Page >>"}}));

  // Damage before /First is reached: the stream stays.
  z = damaged_after(data.substr(0, 4), data.substr(4));
  EXPECT_EQ(contents(expand(objstm_object(5, z, 3, first, "/Filter /FlateDecode"))),
            (std::vector<member>{{5, "<stream>"}}));

  // Compressed data that ends early is never read.
  std::string full = zlib_compress(data);
  EXPECT_EQ(contents(expand(objstm_object(5, full.substr(0, full.size() / 2), 3, first,
                                            "/Filter /FlateDecode"))),
            (std::vector<member>{{5, "<stream>"}}));
}

// Data that inflates to more than the first room (8 times the compressed
// length plus 64 KiB) is still read.
TEST(ExpandObjectStreams, DataLargerThanTheFirstRoom) {
  std::vector<member> members = {{10, "<< /A 1 >>"}, {11, "(" + std::string(2000000, ' ') + ")"}, {12, "<< /B 2 >>"}};
  expansion x = expand(flate_objstm(5, members));
  const quire::obj_list &t = x.table;
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.entries[2].num, 12);
  EXPECT_EQ(t.entries[1].text_len, 2000002);
}

struct index_case {
  const char *name;
  std::string data;  // raw decoded data, no filter
  long n, first;
  std::vector<member> want;
};

void PrintTo(const index_case &c, std::ostream *os) { *os << c.name; }

class ObjStmIndex : public ::testing::TestWithParam<index_case> {};

TEST_P(ObjStmIndex, Members) {
  const index_case &c = GetParam();
  EXPECT_EQ(contents(expand(objstm_object(5, c.data, c.n, c.first, ""))), c.want);
}

// Index "10 0 11 6 " is 10 bytes long; members follow from offset 10.
INSTANTIATE_TEST_SUITE_P(
    Cases, ObjStmIndex,
    ::testing::Values(
        index_case{"fewer pairs than /N", "10 0 11 6 (aaa) (bbb)", 3, 10, {{10, "(aaa)"}, {11, "(bbb)"}}},
        index_case{"member numbered 0", "0 0 11 6 (aaa) (bbb)", 2, 9, {{11, "(bbb)"}}},
        index_case{"offset past the data: the last member read ends with its object",
                   "11 60 10 0 (aaa) (bbb)", 2, 11, {{10, "(aaa)"}}},
        index_case{"offsets out of order", "10 6 11 0 (aaa) (bbb)", 2, 10, {{11, "(aaa)"}}},
        index_case{"/N one too small: the last member listed holds its own object only",
                   "10 0 11 6 12 12 (aaa) (bbb) (ccc)", 2, 16, {{10, "(aaa)"}, {11, "(bbb)"}}},
        index_case{"a member that is one value ends there", "10 0 11 17 << /A [1 2] >> x 5 0 R junk", 2, 11,
                   {{10, "<< /A [1 2] >>"}, {11, "5 0 R"}}},
        index_case{"white-space-only member", "10 0 11 6 \n \t \r (bbb)", 2, 10, {{11, "(bbb)"}}},
        index_case{"form feed trimmed at the start; at the end of a text no grammar reads, kept",
                   "10 0 11 6 \f(aa)\fab c\f", 2, 10, {{10, "(aa)"}, {11, "ab c\f"}}},
        index_case{"/First at the data's length", "10 0 11 6 ", 2, 10, {{5, "<stream>"}}},
        index_case{"/N above the data's length", "10 0 (a)", 9, 5, {{5, "<stream>"}}},
        index_case{"bad /N or /First", "10 0 (a)", 0, 5, {{5, "<stream>"}}},
        index_case{"an index without numbers", "xx (aaa) (bbb)", 2, 3, {}}),
    [](const ::testing::TestParamInfo<index_case> &i) { return "case" + std::to_string(i.index); });

TEST(ExpandObjectStreams, LaterVersionWinsAfterDedup) {
  std::string body = flate_objstm(5, {{10, "(old)"}, {11, "(x)"}}) + "10 0 obj (plain) endobj\n" +
                     flate_objstm(6, {{10, "(new)"}});
  expansion x = expand(body);
  quire::dedup_objects(x.table);
  EXPECT_EQ(contents(x), (std::vector<member>{{11, "(x)"}, {10, "(new)"}}));
}

// A whole document whose pages, tree and catalog all stand in one object
// stream, with a cross-reference stream.
TEST(ExpandObjectStreams, DocumentInAnObjectStream) {
  std::string body = flate_objstm(
      9, {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
          {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 /Resources << /Font << /F1 6 0 R >> >> >>"},
          {3, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>"},
          {4, "<< /Type /Page /Parent 2 0 R >>"},
          {6, "<< /Type /Font >>"}});
  body += "5 0 obj << /Length 3 >> stream\nq Q\nendstream endobj\n";
  body += "10 0 obj << /Type /XRef /Root 1 0 R /Size 11 >> stream\nxx\nendstream endobj\n";
  body += "startxref\n0\n%%EOF\n";
  analysis a = analyze_bytes("%PDF-1.5\n" + body);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.pages(), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(a.used_by(6), (std::vector<std::int32_t>{0, 1}));
  EXPECT_EQ(a.used_by(5), (std::vector<std::int32_t>{0}));
  EXPECT_EQ(a.entry(9), nullptr);
  EXPECT_EQ(a.entry(10), nullptr);
}

}  // namespace
}  // namespace quire_test
