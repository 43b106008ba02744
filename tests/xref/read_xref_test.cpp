// Reading cross-reference data: classic tables and streams, the chain of
// /Prev and /XRefStm, the newest entry of each number, and faults that name
// where the data goes wrong.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "xref/read_xref.h"
#include "xref_fixture.h"

namespace {

using quire::xref_data;
using quire::xref_kind;
using quire::xref_severity;
using quire_xref_test::file_builder;
using quire_xref_test::row;

xref_data read(const std::string &file) {
  return quire::read_file_xref(reinterpret_cast<const unsigned char *>(file.data()),
                               static_cast<std::int64_t>(file.size()));
}

// 'newest_text()' - the newest entry of each number, "num:n@offset",
// "num:f" or "num:c<stream>/<index>", in rising order.
std::string newest_text(const xref_data &x) {
  std::string s;
  for (std::uint32_t i : x.newest) {
    const auto &e = x.entries[i];
    if (!s.empty()) s += ' ';
    s += std::to_string(e.num) + ':';
    if (e.kind == xref_kind::free) s += 'f';
    if (e.kind == xref_kind::in_use) s += "n@" + std::to_string(e.offset());
    if (e.kind == xref_kind::compressed) s += 'c' + std::to_string(e.stream_num()) + '/' + std::to_string(e.stream_index());
    // The lookup gives the same entry.
    const auto *found = quire::xref_find(x, e.num);
    if (found != &e) s += "(lookup differs)";
  }
  return s;
}

// 'faults_text()' - every fault, "B: what" or "I: what", one per line.
std::string faults_text(const xref_data &x) {
  std::string s;
  for (const auto &f : x.faults) s += (f.severity == xref_severity::broken ? "B: " : "I: ") + f.what + "\n";
  return s;
}

std::string offset_text(std::int64_t v) { return std::to_string(v); }

}  // namespace

// One table: every entry, the subsection and the trailer's keys.
TEST(ReadXref, ClassicTable) {
  file_builder b;
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
  const auto at = b.table({{'f', 0, 0, 65535}, b.in_use(1), b.in_use(2)}, "/Size 3 /Root 1 0 R");
  const xref_data x = read(b.finish(at));
  EXPECT_EQ(faults_text(x), "");
  EXPECT_TRUE(x.chain_complete);
  ASSERT_EQ(x.sections.size(), 1u);
  const auto &s = x.sections[0];
  EXPECT_EQ(s.form, quire::xref_form::table);
  EXPECT_EQ(s.start, at);
  EXPECT_EQ(s.size, 3);
  EXPECT_EQ(s.prev, -1);
  ASSERT_EQ(s.subsections.size(), 1u);
  EXPECT_EQ(s.subsections[0].first, 0);
  EXPECT_EQ(s.subsections[0].count, 3);
  EXPECT_EQ(s.first_entry, at + 9);  // "xref\n0 3\n"
  EXPECT_EQ(newest_text(x), "0:f 1:n@" + offset_text(b.object_at[1]) + " 2:n@" + offset_text(b.object_at[2]));
  EXPECT_EQ(x.startxref, at);
}

// An update: its entries are newer than the original's, a number it frees
// stays free, the rest comes from the original through /Prev.
TEST(ReadXref, UpdateThroughPrev) {
  file_builder b;
  b.object(1, "<< /Type /Catalog >>");
  b.object(2, "(old)");
  b.object(3, "(three)");
  const auto first = b.table({{'f', 0, 0, 65535}, b.in_use(1), b.in_use(2), b.in_use(3)}, "/Size 4");
  b.object(2, "(new)");
  const auto second = b.table({b.in_use(2), {'f', 3, 0, 1}}, "/Size 4 /Prev " + offset_text(first));
  const xref_data x = read(b.finish(second));
  EXPECT_EQ(faults_text(x), "");
  ASSERT_EQ(x.sections.size(), 2u);
  EXPECT_EQ(x.sections[1].via, quire::xref_via::prev);
  EXPECT_EQ(x.sections[1].named_by, 0);
  EXPECT_EQ(newest_text(x), "0:f 1:n@" + offset_text(b.object_at[1]) + " 2:n@" + offset_text(b.object_at[2]) +
                                " 3:f");
  EXPECT_EQ(x.sections[1].entry_count, 4);  // the original's entries are all kept, section by section
}

// A cross-reference stream: /Index runs, the PNG predictor, compressed
// entries; with and without the predictor, and with other field widths.
TEST(ReadXref, CrossReferenceStream) {
  const struct {
    const char *what;
    int w2, w3;
    bool png;
  } cases[] = {{"PNG Up, /W [1 4 2]", 4, 2, true}, {"no predictor", 4, 2, false}, {"/W [1 2 1]", 2, 1, true},
               {"/W [1 8 0]", 8, 0, false}};
  for (const auto &c : cases) {
    file_builder b;
    b.object(1, "<< /Type /Catalog >>");
    b.object(5, "<< /Type /ObjStm /N 2 /First 8 /Length 0 >>");  // a stand-in: its members are not read here
    const std::vector<row> rows = {{'f', 0, 0, 0}, b.in_use(1), {'c', 2, 5, 0}, {'c', 3, 5, c.w3 ? 1 : 0},
                                   b.in_use(5), {'n', 10, b.here(), 0}};
    const auto at = b.stream(10, rows, "/Size 11 /Root 1 0 R", c.w2, c.w3, c.png);
    const xref_data x = read(b.finish(at));
    EXPECT_EQ(faults_text(x), "") << c.what;
    ASSERT_EQ(x.sections.size(), 1u) << c.what;
    const auto &s = x.sections[0];
    EXPECT_EQ(s.form, quire::xref_form::stream);
    EXPECT_EQ(s.object_num, 10);
    EXPECT_EQ(s.size, 11);
    ASSERT_EQ(s.subsections.size(), 3u) << c.what;  // 0-3, 5, 10
    EXPECT_EQ(s.subsections[1].first, 5);
    EXPECT_EQ(newest_text(x), "0:f 1:n@" + offset_text(b.object_at[1]) + " 2:c5/0 3:c5/" +
                                  (c.w3 ? "1" : "0") + " 5:n@" + offset_text(b.object_at[5]) + " 10:n@" +
                                  offset_text(at))
        << c.what;
  }
}

// A hybrid file: the table's free entries leave the /XRefStm stream's
// entries visible, its in-use entries come first, and /Prev goes on from the
// table.
TEST(ReadXref, HybridXRefStm) {
  file_builder b;
  b.object(1, "<< /Type /Catalog >>");
  b.object(4, "(old four)");
  const auto original = b.table({{'f', 0, 0, 65535}, b.in_use(1), b.in_use(4)}, "/Size 5");
  b.object(2, "<< /Type /ObjStm /N 1 /First 4 /Length 0 >>");
  b.object(4, "(new four)");
  const auto hidden = b.stream(6, {{'c', 3, 2, 0}, {'n', 4, 1, 0}, {'n', 6, b.here(), 0}},
                               "/Size 7 /Prev " + offset_text(original));
  const auto table = b.table({b.in_use(2), {'f', 3, 0, 0}, b.in_use(4)},
                             "/Size 7 /XRefStm " + offset_text(hidden) + " /Prev " + offset_text(original));
  const xref_data x = read(b.finish(table));
  EXPECT_EQ(faults_text(x), "");
  ASSERT_EQ(x.sections.size(), 3u);
  EXPECT_EQ(x.sections[1].via, quire::xref_via::xref_stm);
  EXPECT_EQ(x.sections[2].via, quire::xref_via::prev);
  EXPECT_EQ(x.sections[2].named_by, 0);  // the table's /Prev, not the stream's
  EXPECT_EQ(newest_text(x), "0:f 1:n@" + offset_text(b.object_at[1]) + " 2:n@" + offset_text(b.object_at[2]) +
                                " 3:c2/0 4:n@" + offset_text(b.object_at[4]) + " 6:n@" + offset_text(hidden));
}

// Where the data departs from the form but can be read: entries of 19
// bytes, startxref pointing at white-space before the section.
TEST(ReadXref, IrregularButReadable) {
  file_builder b;
  b.object(1, "<< /Type /Catalog >>");
  b.text += "\n\n";
  const auto gap = b.here() - 2;
  const std::string table = "xref\n0 2\n0000000000 65535 f\n" + std::string("0000000015 00000 n\n") +
                            "trailer\n<< /Size 2 >>\n";
  b.text += table;
  const xref_data x = read(b.finish(gap));
  EXPECT_EQ(faults_text(x),
            "I: startxref gives offset " + offset_text(gap) + ", which is white-space before the cross-reference "
            "section at " + offset_text(gap + 2) + "\n"
            "I: cross-reference table at offset " + offset_text(gap + 2) + ": the entry for object 0 at offset " +
            offset_text(gap + 11) + " is not of 20 bytes\n");
  EXPECT_TRUE(x.chain_complete);
  EXPECT_EQ(newest_text(x), "0:f 1:n@15");
}

// Broken data of every kind ends in one clear fault, keeps what was read
// before it, and marks the chain incomplete.
TEST(ReadXref, BrokenData) {
  struct broken_case {
    const char *what;
    std::string file;
    std::string fault;  // a part of the first broken fault's text
  };
  std::vector<broken_case> cases;
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.table({{'f', 0, 0, 65535}, b.in_use(1)}, "/Size 2 /Prev 99999");
    cases.push_back({"/Prev past the file", b.finish(t), "/Prev gives offset 99999, outside the file of"});
  }
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.table({{'f', 0, 0, 65535}, b.in_use(1)}, "/Size 2 /Prev 0000000000");
    std::string f = b.finish(t);
    f.replace(f.find("/Prev 0000000000"), 16, "/Prev " + std::string(10 - offset_text(t).size(), '0') + offset_text(t));
    cases.push_back({"/Prev naming its own section", f, "of a cross-reference section read before (a loop)"});
  }
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.table({{'f', 0, 0, 65535}, b.in_use(1)}, "/Size 2 /Prev 15");
    cases.push_back({"/Prev at an object that is no stream", b.finish(t), "no cross-reference stream at offset 15"});
  }
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.table({{'f', 0, 0, 65535}, b.in_use(1)}, "/Size 2");
    cases.push_back({"startxref at nothing", b.finish(t + 3), "where no cross-reference section begins"});
  }
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.here();
    b.text += "xref\n0 5000000\n0000000000 65535 f \ntrailer\n<< /Size 2 >>\n";
    cases.push_back({"a count past the file", b.finish(t), "needs more bytes than the file has"});
  }
  {
    file_builder b;
    const auto t = b.here();
    b.text += "xref\n8388600 20\n";
    for (int i = 0; i < 20; ++i) b.text += "0000000000 65535 f \n";
    b.text += "trailer\n<< /Size 8388620 >>\n";
    cases.push_back({"numbers past the limit", b.finish(t), "goes past object number 8388607"});
  }
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.here();
    b.text += "xref\n0 2\n0000000000 65535 f \n00000000x5 00000 n \ntrailer\n<< /Size 2 >>\n";
    cases.push_back({"an entry that is no entry", b.finish(t), "the entry for object 1 at offset"});
  }
  {
    file_builder b;
    b.object(1, "<< >>");
    const auto t = b.table({{'f', 0, 0, 65535}, b.in_use(1)}, "/Size 2 /Prev (no)");
    cases.push_back({"/Prev not a number", b.finish(t), "/Prev is not a number of 0 or more"});
  }
  {
    file_builder b;
    const auto at = b.stream(3, {{'f', 0, 0, 0}}, "/Size 3");
    std::string f = b.finish(at);
    f.replace(f.find("/W [1 4 2]"), 10, "/W [1 9 2]");
    cases.push_back({"/W of 9 bytes", f, "/W is not three field widths of 0 to 8 bytes"});
  }
  {
    file_builder b;
    const auto at = b.stream(3, {{'f', 0, 0, 0}}, "/Size 3");
    std::string f = b.finish(at);
    f.replace(f.find("/Index [0 1 ]"), 13, "/Index [0 999]");
    cases.push_back({"/Index claiming more than the data", f, "ends after 1 of its 999 entries"});
  }
  {
    file_builder b;
    const auto at = b.stream(3, {{'f', 0, 0, 0}}, "/Size 3");
    std::string f = b.finish(at);
    f.replace(f.find("/Type /XRef"), 11, "/Type /XRaf");
    cases.push_back({"not /Type /XRef", f, "the stream is not of /Type /XRef"});
  }
  {
    file_builder b;
    const auto at = b.stream(3, {{'f', 0, 0, 0}}, "/Size 3");
    std::string f = b.finish(at);
    f.replace(f.find("/FlateDecode"), 12, "/LZWDecode  ");
    cases.push_back({"another filter", f, "its filter or predictor is not one that can be read"});
  }
  {
    file_builder b;
    const auto at = b.stream(3, {{'f', 0, 0, 0}}, "/Size 3");
    std::string f = b.finish(at);
    const auto d = f.find("stream\n") + 7;
    f[d] = 0;  // no zlib header any more
    f[d + 1] = 0;
    cases.push_back({"data that does not decode", f, "its data does not decode"});
  }
  cases.push_back({"no startxref", "%PDF-1.4\n1 0 obj\n<< >>\nendobj\n", "no \"startxref\" in the file"});

  for (const auto &c : cases) {
    const xref_data x = read(c.file);
    EXPECT_FALSE(x.chain_complete) << c.what;
    std::string first_broken;
    for (const auto &f : x.faults)
      if (f.severity == xref_severity::broken && first_broken.empty()) first_broken = f.what;
    EXPECT_NE(first_broken.find(c.fault), std::string::npos) << c.what << "\n" << faults_text(x);
  }
}

// A broken older section leaves the newer one's entries in place.
TEST(ReadXref, BrokenOlderSectionKeepsNewerEntries) {
  file_builder b;
  b.object(1, "(one)");
  const auto t = b.table({{'f', 0, 0, 65535}, b.in_use(1)}, "/Size 2 /Prev 5");
  const xref_data x = read(b.finish(t));
  EXPECT_FALSE(x.chain_complete);
  EXPECT_EQ(newest_text(x), "0:f 1:n@" + offset_text(b.object_at[1]));
}
