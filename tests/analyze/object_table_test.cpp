// The object scan, de-duplication and lookup.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze/obj_table.h"
#include "lex/scan.h"
#include "pdf_fixture.h"

namespace quire_test {
namespace {

using quire::obj_entry;
using quire::obj_list;
using quire::stream_eol;

// A missing text reads "<null>", which keeps it apart from a text that is there but empty.
std::string text_of(const obj_entry &e) { return e.text ? std::string(e.text.get(), e.text_len) : "<null>"; }
// Built from pointer and length, since stream data may hold any byte. An empty stream gives "", an
// object without a stream "<null>".
std::string data_of(const obj_entry &e) {
  return e.stream_data ? std::string(reinterpret_cast<const char *>(e.stream_data), e.stream_len) : "<null>";
}

// What one object of a scan should look like.
struct want_obj {
  long num;
  // For a dictionary the text starts at its "<<". For any other body it starts right after "obj",
  // leading blanks included. With a stream it ends before the keyword "stream".
  std::string text;
  bool has_stream = false;
  std::string data = "<null>";
  // The line end taken off before endstream, not the one after the keyword:
  // "stream\rabc\nendstream" gives lf. In "stream\nendstream" the only LF belongs to the keyword,
  // so an empty stream has none.
  stream_eol eol = stream_eol::none;
  bool cut = false;  // ended by the next object's header, not by endobj
};

struct scan_case {
  const char *name;
  std::string bytes;
  // The complete list in file order. An empty one claims that the scan finds nothing.
  std::vector<want_obj> want;
};

void PrintTo(const scan_case &c, std::ostream *os) { *os << c.name; }

class ScanObjects : public ::testing::TestWithParam<scan_case> {};

TEST_P(ScanObjects, FindsObjectsAndStreamExtents) {
  const scan_case &c = GetParam();
  // The entries' stream_data points into c.bytes, which the test parameter keeps alive for the
  // whole test.
  obj_list t = scan(c.bytes);
  // Fatal on a mismatch, because the loop below indexes both lists by the same i.
  ASSERT_EQ(t.entries.size(), c.want.size()) << c.name;
  for (std::size_t i = 0; i < c.want.size(); ++i) {
    const obj_entry &e = t.entries[i];
    const want_obj &w = c.want[i];
    SCOPED_TRACE(std::string(c.name) + ", entry " + std::to_string(i));
    EXPECT_EQ(e.num, w.num);
    EXPECT_EQ(text_of(e), w.text);
    EXPECT_EQ(e.has_stream, w.has_stream ? 1 : 0);
    EXPECT_EQ(data_of(e), w.data);
    EXPECT_EQ(e.eol, w.eol);
    if (e.has_stream) {
      // In the "CR LF both sides" case the keyword stands at 20 and the data at 28 up to 31, so
      // the length is 3. The CR LF before endstream is outside it.
      EXPECT_EQ(e.data_len, e.data_end - e.data_start);
      EXPECT_EQ(e.stream_len, e.data_len);
      EXPECT_EQ(e.stream_data, reinterpret_cast<const unsigned char *>(c.bytes.data()) + e.data_start);
      EXPECT_EQ(c.bytes.compare(static_cast<std::size_t>(e.stream_pos), 6, "stream"), 0);
    }
    // Without an endobj, endobj_pos marks where the next header stops the object. The first "obj"
    // from there on must parse as a header, and a result below 0 would mean it does not.
    if (w.cut) {
      std::int64_t num = 0, gen = 0;
      EXPECT_GE(quire::parse_obj_head(reinterpret_cast<const unsigned char *>(c.bytes.data()),
                                      static_cast<std::int64_t>(c.bytes.find("obj", static_cast<std::size_t>(e.endobj_pos))),
                                      &num, &gen),
                0);
      // There is no keyword to step over, so both positions are equal and the scan can go on with
      // the header that ended this object.
      EXPECT_EQ(e.end_pos, e.endobj_pos);
    } else {
      EXPECT_EQ(c.bytes.compare(static_cast<std::size_t>(e.endobj_pos), 6, "endobj"), 0);
      // 6 is the length of "endobj", so end_pos is the first byte after the keyword.
      EXPECT_EQ(e.end_pos, e.endobj_pos + 6);
    }
  }
}

const std::string B = "%PDF-1.4\n";

// An object ends at its endobj or at the next header outside strings and comments, and one that
// reaches neither gives no entry. Headers inside strings, comments or stream data end nothing but
// are still listed as objects of their own. The literals split before the "7" because a C++ hex
// escape takes every hex digit that follows: "\x027" would be a single escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanObjects,
    ::testing::Values(
        scan_case{"dictionary", B + "1 0 obj\n<< /A 1 >>\nendobj\n", {{1, "<< /A 1 >>\n"}}},
        scan_case{"array between blanks", B + "4 0 obj [1 2] endobj", {{4, " [1 2] "}}},
        scan_case{"object 0 and glued generation make nothing",
                  B + "0 0 obj << >> endobj 12 0obj << >> endobj", {}},
        scan_case{"letter before the number", B + "x12 0 obj<<>>endobj", {{12, "<<>>"}}},
        scan_case{"no endobj", B + "1 0 obj << /A 1 >>\n", {}},
        scan_case{"stream, LF after keyword and before endstream",
                  B + "5 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n",
                  {{5, "<< /Length 3 >>\n", true, "abc", stream_eol::lf}}},
        scan_case{"CR LF both sides", B + "5 0 obj<<>>stream\r\nabc\r\nendstream endobj",
                  {{5, "<<>>", true, "abc", stream_eol::crlf}}},
        scan_case{"blanks then CR LF after keyword", B + "5 0 obj<<>>stream  \t\r\nabc\rendstream endobj",
                  {{5, "<<>>", true, "abc", stream_eol::cr}}},
        scan_case{"lone CR after keyword", B + "5 0 obj<<>>stream\rabc\nendstream endobj",
                  {{5, "<<>>", true, "abc", stream_eol::lf}}},
        scan_case{"data byte right after keyword is skipped", B + "5 0 obj<<>>stream abc\nendstream endobj",
                  {{5, "<<>>", true, "abc", stream_eol::lf}}},
        scan_case{"two LF before endstream lose one", B + "5 0 obj<<>>stream\nabc\n\nendstream endobj",
                  {{5, "<<>>", true, "abc\n", stream_eol::lf}}},
        scan_case{"data glued to endstream after a letter",
                  B + "5 0 obj<< /Length 99 >>stream\nxyzAendstream\nendobj",
                  {{5, "<< /Length 99 >>", true, "xyzA", stream_eol::none}}},
        scan_case{"binary data glued to endstream after a digit",
                  B + std::string("5 0 obj<<>>stream\n\x01\x02" "7endstream endobj"),
                  {{5, "<<>>", true, "\x01\x02" "7", stream_eol::none}}},
        scan_case{"endstream followed by a letter is data",
                  B + "5 0 obj<<>>stream\nendstreamX\nendstream endobj",
                  {{5, "<<>>", true, "endstreamX", stream_eol::lf}}},
        scan_case{"empty stream", B + "5 0 obj<<>>stream\nendstream endobj",
                  {{5, "<<>>", true, "", stream_eol::none}}},
        scan_case{"endobj inside binary data ends the object; the rest is scanned on",
                  B + std::string("5 0 obj<<>>stream\n\xff\nendobj\xfe 6 0 obj (x) endobj\nendstream endobj"),
                  {{5, "<<>>", true, "\xff", stream_eol::lf}, {6, " (x) "}}},
        scan_case{"object header inside stream data is an object of its own",
                  B + "5 0 obj<<>>stream\nq 7 0 obj BT ET\nendstream\nendobj\n",
                  {{5, "<<>>", true, "q 7 0 obj BT ET", stream_eol::lf}, {7, " BT ET\nendstream\n"}}},
        scan_case{"comment before the dictionary: no dictionary, no stream",
                  B + "3 0 obj\n%c\n<< /Type /Page >>\nstream\nxx\nendstream\nendobj",
                  {{3, "\n%c\n<< /Type /Page >>\nstream\nxx\nendstream\n"}}},
        scan_case{"the word stream inside a string", B + "3 0 obj << /A (x stream) >> endobj",
                  {{3, "<< /A (x stream) >> "}}},
        scan_case{"missing endobj: the next header ends the object, and the stream after it is the next one's",
                  B + "1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>\n2 0 obj\n<< /Length 3 >>\nstream\nabc\nendstream\nendobj\n",
                  {{1, "<< /Type /Catalog /Pages 2 0 R >>\n", false, "<null>", stream_eol::none, true},
                   {2, "<< /Length 3 >>\n", true, "abc", stream_eol::lf}}},
        scan_case{"missing endobj of a body that is no dictionary", B + "4 0 obj\n[1 2]\n5 0 obj\n(x)\nendobj\n",
                  {{4, "\n[1 2]\n", false, "<null>", stream_eol::none, true}, {5, "\n(x)\n"}}},
        scan_case{"missing endobj of the last object but one", B + "1 0 obj << /A 1 >>\n2 0 obj << /B 2 >>\n",
                  {{1, "<< /A 1 >>\n", false, "<null>", stream_eol::none, true}}},
        scan_case{"a keyword glued to bytes that are neither word nor delimiter is none",
                  B + "8 0 obj\xBA\xA4\n<< /Length 2 >>\nstream\nxy\nendstream\nendobj\n9 0 obj (n) endobj",
                  {{9, " (n) "}}},
        scan_case{"a header inside a string ends nothing", B + "1 0 obj\n<< /T (2 0 obj) >>\nendobj\n",
                  {{1, "<< /T (2 0 obj) >>\n"}, {2, ") >>\n"}}},
        scan_case{"a header inside a comment ends nothing", B + "1 0 obj\n<< /A 1 % 2 0 obj\n>>\nendobj\n",
                  {{1, "<< /A 1 % 2 0 obj\n>>\n"}, {2, "\n>>\n"}}}),
    [](const ::testing::TestParamInfo<scan_case> &i) { return "case" + std::to_string(i.index); });

// The stream data is never copied: it points into the input.
TEST(ScanObjectsEntry, RecordsPositionsAndType) {
  std::string pdf = B + "3 0 obj\n<< /Type /Page /Parent 2 0 R >>\nendobj\n";
  obj_list t = scan(pdf);
  ASSERT_EQ(t.entries.size(), 1u);
  const obj_entry &e = t.entries[0];
  EXPECT_EQ(e.header_pos, static_cast<std::int64_t>(B.size()));
  // "3 0 obj\n" is 8 bytes long, so with the 9 bytes of B the dictionary starts at 17.
  EXPECT_EQ(e.dict_pos, static_cast<std::int64_t>(B.size() + 8));
  // -1 stands for a position or index that is not there. 0 would be a valid one.
  EXPECT_EQ(e.stream_pos, -1);
  EXPECT_EQ(e.page_index, -1);
  EXPECT_EQ(e.is_page, 1);
  // The sum checks both flags at once, as neither is expected to be set.
  EXPECT_EQ(e.is_pages + e.is_catalog, 0);
  EXPECT_EQ(e.gen, 0);
}

TEST(ScanObjectsEntry, CommentedDictionaryStillClassified) {
  obj_list t = scan(B + "3 0 obj\n%c\n<< /Type /Pages >>\nendobj");
  ASSERT_EQ(t.entries.size(), 1u);
  // The comment hides the dictionary's position but not its type, so a dict_pos of -1 does not
  // mean that the object is unclassified.
  EXPECT_EQ(t.entries[0].dict_pos, -1);
  EXPECT_EQ(t.entries[0].is_pages, 1);
}

TEST(DedupObjects, LastDefinitionWinsAtItsPlace) {
  std::string pdf = B + "4 0 obj (a) endobj 9 0 obj (x) endobj 4 0 obj (b) endobj 2 0 obj (y) endobj"
                        " 4 0 obj (c) endobj";
  obj_list t = scan(pdf);
  ASSERT_EQ(t.entries.size(), 5u);
  // Before de-duplication the lookup gives the first definition.
  EXPECT_EQ(text_of(*quire::find_entry(t, 4)), " (a) ");
  // The definitions stand in the order 4, 9, 4, 2, 4. Dropping the first two of 4 leaves 9, 2, 4:
  // survivors keep their file order, and 4 moves to its last place.
  quire::dedup_objects(t);
  ASSERT_EQ(t.entries.size(), 3u);
  EXPECT_EQ(t.entries[0].num, 9);
  EXPECT_EQ(t.entries[1].num, 2);
  EXPECT_EQ(t.entries[2].num, 4);
  EXPECT_EQ(text_of(t.entries[2]), " (c) ");
  // The lookup made before de-duplication had found the first entry of 4, so this also checks that
  // no old index is used after entries have moved.
  EXPECT_EQ(quire::find_entry(t, 4), &t.entries[2]);
}

TEST(DedupObjects, IncrementalUpdateAndHeaderInStreamData) {
  // An update redefines 3; a later content stream holds a fake header of 3
  // that, standing last, replaces the update's object.
  std::string pdf = B + "3 0 obj << /V 1 >> endobj\n3 0 obj << /V 2 >> endobj\n"
                        "6 0 obj << >> stream\n3 0 obj (fake) endobj\nendstream endobj\n";
  // With true as second argument scan() de-duplicates by itself: four definitions are found (3, 3,
  // 6, 3) and two are left without a call to dedup_objects().
  obj_list t = scan(pdf, true);
  ASSERT_EQ(t.entries.size(), 2u);
  EXPECT_EQ(t.entries[0].num, 6);
  EXPECT_EQ(text_of(t.entries[1]), " (fake) ");
}

TEST(DedupObjects, NumbersAboveTheBoundStay) {
  // The input string is gone after this statement. The table stays usable because none of these
  // objects has stream data pointing into it.
  obj_list t = scan(B + "1 0 obj (a) endobj 1 0 obj (b) endobj 8388608 0 obj (c) endobj");
  quire::dedup_objects(t);
  // 8388608 is 2 to the power 23. One number that high leaves the whole list as it was, so even
  // the two definitions of 1 both remain.
  EXPECT_EQ(t.entries.size(), 3u);
  // The lookup still answers, with the first entry of a number.
  EXPECT_EQ(text_of(*quire::find_entry(t, 1)), " (a) ");
  EXPECT_EQ(text_of(*quire::find_entry(t, 8388608)), " (c) ");
  EXPECT_EQ(quire::find_entry(t, 2), nullptr);

  // 8388607 is the highest number still within the bound, so here the first definition of 1 is
  // dropped.
  obj_list u = scan(B + "1 0 obj (a) endobj 1 0 obj (b) endobj 8388607 0 obj (c) endobj");
  quire::dedup_objects(u);
  EXPECT_EQ(u.entries.size(), 2u);
}

TEST(FindEntry, IndexFollowsChangesAndHugeNumbers) {
  obj_list t;
  EXPECT_EQ(quire::find_entry(t, 1), nullptr);
  // Unsorted, with 5 twice, so the lookup can rely neither on order nor on unique numbers. The
  // large value could not serve as a plain array index.
  for (std::int64_t n : {5LL, 900000000000LL, 5LL, 3LL}) {
    obj_entry e;
    e.num = n;
    // The generation holds the place in the push order, which tells the two entries of 5 apart: 0
    // for the first, 2 for the second.
    e.gen = static_cast<std::int64_t>(t.entries.size());
    quire::obj_list_push(t, std::move(e));
    ASSERT_NE(quire::find_entry(t, n), nullptr);  // the index is rebuilt after each push
  }
  EXPECT_EQ(quire::find_entry(t, 5)->gen, 0);  // the first of two
  EXPECT_EQ(quire::find_entry(t, 900000000000LL)->gen, 1);
  EXPECT_EQ(quire::find_entry(t, 3)->gen, 3);
  // Numbers no entry has must give null: zero and a negative one, 4 between the existing 3 and 5,
  // and the neighbour of the huge number.
  EXPECT_EQ(quire::find_entry(t, 0), nullptr);
  EXPECT_EQ(quire::find_entry(t, -5), nullptr);
  EXPECT_EQ(quire::find_entry(t, 4), nullptr);
  EXPECT_EQ(quire::find_entry(t, 900000000001LL), nullptr);
}

}  // namespace
}  // namespace quire_test
