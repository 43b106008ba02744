// Which definition of each object number the analysis keeps: the one the
// cross-reference data names where it is there, the scan's last one where
// the data is missing, cut, wrong or silent, and none where the data marks
// the number free.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "analyze/choose_definitions.h"
#include "pdf_fixture.h"
#include "support/pdf_doc.h"

namespace quire_test {
namespace {

// Catalog 1, root 2 and page 3 (whose text names the version, "first").
pdf_doc base() {
  // Each obj() call notes the object's offset in d.at, and a second object of the same number
  // overwrites it. Cases whose table must name the earlier copy therefore save d.at[3] before
  // appending the later one.
  pdf_doc d;
  d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /V (first) >>");
  return d;
}

struct definition_case {
  const char *name;
  // A function and not a string, so a case's file is built only when its test runs.
  std::function<std::string()> bytes;
  std::vector<std::pair<long, std::string>> kept;  // number and a piece of the text kept ("" : none kept)
  // Compared as a whole with the run's free_numbers, so order counts, and a case that leaves it
  // out claims that no number is free.
  std::vector<std::int64_t> free = {};             // the numbers marked free (those without an object too)
};

// GoogleTest finds this by argument-dependent lookup and reports a failing case by its name
// instead of dumping the struct's bytes.
void PrintTo(const definition_case &c, std::ostream *os) { *os << c.name; }

// Where a number is written twice the two texts differ, so the piece found tells which definition
// was kept.
const definition_case cases[] = {
    {"a later copy the table does not name: the table's",
     [] { return base().section("/Root 1 0 R").obj(3, "<< /Type /Page /Parent 2 0 R /V (copy) >>").bytes; },
     {{3, "(first)"}}},
    {"an update after the last section, without a table of its own: the table's",
     [] {
       pdf_doc d = base();
       // Numbers 4 to 8 lie inside the table's range without an object, which is why the case
       // expects them in the free list.
       d.obj(9, "<< /Title (old) >>").section("/Root 1 0 R /Info 9 0 R");
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (update) >>").obj(9, "<< /Title (new) >>");
       return d.raw("trailer\n<< /Root 1 0 R /Info 9 0 R >>\n").bytes;
     },
     {{3, "(first)"}, {9, "(old)"}}, {4, 5, 6, 7, 8}},
    {"an update with its own section (/Prev): the update's",
     [] {
       pdf_doc d = base();
       d.section("/Root 1 0 R");
       // The second section starts at 3, so objects 1 and 2 are still found through the first one.
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (update) >>").section("/Root 1 0 R", {.from = 3});
       return d.bytes;
     },
     {{3, "(update)"}}},
    {"a number the newest section marks free stays free",
     [] { return base().obj(6, "<< /Deleted true >>").table("/Root 1 0 R", {.free = {6}}); },
     {{6, ""}}, {4, 5, 6}},
    {"freed by an update: free, the old definition gone",
     [] {
       pdf_doc d = base();
       // The first section lists 6 as in use. Only the second one frees it, so the newer mark has
       // to beat an older entry that is itself correct.
       d.obj(6, "<< /Deleted true >>").section("/Root 1 0 R");
       return d.section("/Root 1 0 R", {.free = {6}}).bytes;
     },
     {{6, ""}, {3, "(first)"}}, {4, 5, 6}},
    {"free in a section with a wrong entry: not believed, the scan's",
     [] { return base().obj(6, "<< /Kept true >>").table("/Root 1 0 R", {.free = {6}, .offset = {{2, 1}}}); },
     {{6, "/Kept"}, {2, "/Kids"}}},
    {"an entry that points elsewhere: the scan's last",
     [] {
       pdf_doc d = base();
       const std::size_t first = d.at[3];
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>");
       // One byte past the start lands behind the "3" of "3 0 obj", where no header begins, so the
       // entry is given up for the scan's last copy.
       return d.table("/Root 1 0 R", {.offset = {{3, first + 1}}});
     },
     {{3, "(second)"}}},
    {"an entry with white-space before the header it names",
     [] {
       pdf_doc d = base();
       const std::size_t first = d.at[3];
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>");
       // One byte before the header is the white-space that ends object 2. Skipping it reaches the
       // header, so this entry counts, unlike the one that points a byte too far.
       return d.table("/Root 1 0 R", {.offset = {{3, first - 1}}});
     },
     {{3, "(first)"}}},
    {"an entry naming an object of another generation: the scan's last",
     [] {
       pdf_doc d;
       d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (first, generation 1) >>", true, 1);
       const std::size_t first = d.at[3];
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>");
       return d.table("/Root 1 0 R", {.offset = {{3, first}}});  // the table says generation 0
     },
     {{3, "(second)"}}},
    {"no cross-reference data: the scan's last",
     [] { return base().obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>").raw("trailer\n<< /Root 1 0 R >>\n").bytes; },
     {{3, "(second)"}}},
    {"a file cut inside its table: no cross-reference data, the scan's",
     [] {
       pdf_doc d = base();
       const std::size_t first3 = d.at[3];
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>").obj(6, "(six)");
       // Points the table back at the first copy. Had the cut table been believed, 3 would be
       // "(first)" and 6 would be free, so both expectations fail if any of it is used.
       d.at[3] = first3;
       return d.table("/Root 1 0 R", {.free = {6}, .cut = 94});
     },
     {{3, "(second)"}, {6, "(six)"}}},
    {"a table that breaks off: the entries read, nothing free",
     [] {
       pdf_doc d = base();
       const std::size_t first3 = d.at[3];
       d.obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>").obj(6, "(six)");
       d.at[3] = first3;
       std::string s = d.table("/Root 1 0 R", {.free = {6}});
       // The replacement is as long as the original, 9 bytes, so no offset in the file moves. The
       // count now promises entries 0 to 8 while the rows stop at 6.
       s.replace(s.find("xref\n0 7\n"), 9, "xref\n0 9\n");  // two entries more than there are
       return s;
     },
     {{3, "(first)"}, {6, "(six)"}}},
    {"a wrong table (every offset shifted): the scan's",
     [] { return base().obj(3, "<< /Type /Page /Parent 2 0 R /V (second) >>").table("/Root 1 0 R", {.shift = 7}); },
     {{3, "(second)"}, {1, "/Catalog"}}},
    {"a compressed entry: the member at that index with that number",
     [] {
       pdf_doc d = base();
       d.objstm(7, {{5, "(member)"}}, 1).obj(5, "(plain, later, unnamed)");
       d.in_stream[5] = {7, 0};
       // Drops the offset of the plain object 5, leaving the compressed entry (stream 7, index 0)
       // as the one place the data gives for 5.
       d.at.erase(5);
       return d.xref_stream(8, "/Root 1 0 R");
     },
     {{5, "(member)"}}},
    {"a compressed entry of the wrong index: the scan's last",
     [] {
       pdf_doc d = base();
       d.objstm(7, {{5, "(member)"}, {6, "(six)"}}, 2).obj(5, "(plain, later)");
       // Index 1 of stream 7 holds number 6, so the entry for 5 fails the check of the number and
       // the plain object, last in the scan, is kept.
       d.in_stream[5] = {7, 1};
       d.at.erase(5);
       return d.xref_stream(8, "/Root 1 0 R");
     },
     {{5, "(plain, later)"}, {6, "(six)"}}},
    {"two object streams with the number: the one the data names",
     [] {
       pdf_doc d = base();
       d.objstm(7, {{5, "(named)"}}, 1).objstm(9, {{5, "(stale, later)"}}, 1);
       // The scan alone would end with the copy in stream 9, so the expected text shows that the
       // stream number in the entry decides.
       d.in_stream[5] = {7, 0};
       return d.xref_stream(8, "/Root 1 0 R");
     },
     {{5, "(named)"}}},
    {"the cross-reference stream's own number keeps no definition",
     [] { return base().obj(8, "(an earlier 8)").xref_stream(8, "/Root 1 0 R"); },
     {{8, ""}, {3, "(first)"}}, {4, 5, 6, 7}},
    {"a hybrid file: the table's /XRefStm stream gives the member",
     [] {
       pdf_doc d = base();
       d.objstm(7, {{5, "(member)"}}, 1);
       const std::string with_stream = d.xref_stream(8, "");
       pdf_doc h;
       // Cuts off the ending that belongs to the cross-reference stream, so that the table written
       // below becomes the file's newest section.
       h.bytes = with_stream.substr(0, with_stream.rfind("startxref"));
       h.at = d.at;
       h.at[8] = with_stream.find("8 0 obj");
       h.obj(5, "(plain, later, not in the table)");
       // The table marks 5 free while the stream at /XRefStm lists it as a member. The stream
       // wins, so 5 is kept and is missing from the free list.
       return h.table("/Root 1 0 R /XRefStm " + std::to_string(h.at[8]), {.free = {5}});
     },
     {{5, "(member)"}}, {4, 6}},
};

class ChooseDefinitions : public ::testing::TestWithParam<definition_case> {};

TEST_P(ChooseDefinitions, KeepsWhatReadersRead) {
  const definition_case &c = GetParam();
  const std::string bytes = c.bytes();
  analysis a = analyze_bytes(bytes);
  ASSERT_TRUE(a.ok) << a.error;
  for (const auto &[num, piece] : c.kept) {
    SCOPED_TRACE("object " + std::to_string(num));
    const quire::obj_entry *e = a.entry(num);
    // An empty piece would be found in any text, so it serves as the sign that no entry may exist.
    if (piece.empty()) {
      EXPECT_EQ(e, nullptr);
      continue;
    }
    ASSERT_NE(e, nullptr);
    EXPECT_NE(std::string(e->text.get(), static_cast<std::size_t>(e->text_len)).find(piece), std::string::npos)
        << std::string(e->text.get(), static_cast<std::size_t>(e->text_len));
  }
  EXPECT_EQ(a.run->free_numbers, c.free);
  for (std::int64_t n : c.free) EXPECT_TRUE(quire::is_free_number(*a.run, n));
  // Object 3 is defined in each case and freed in none, which catches a lookup that answers yes to
  // everything.
  EXPECT_FALSE(quire::is_free_number(*a.run, 3));
}

INSTANTIATE_TEST_SUITE_P(Cases, ChooseDefinitions, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<definition_case> &i) {
                           // GoogleTest allows only letters, digits and underscores in these
                           // names, so the index stands in for the case's sentence.
                           return "case" + std::to_string(i.index);
                         });

// The catalog is the one the newest trailer names, not a /Root written
// after the last section.
TEST(ChooseDefinitions, CatalogOfTheNewestTrailer) {
  pdf_doc d = base();
  d.section("/Root 1 0 R");
  // This trailer has no table and no startxref of its own. Taking the last /Root in the file would
  // give catalog 10.
  d.obj(10, "<< /Type /Catalog /Pages 2 0 R /Outlines 11 0 R >>").raw("trailer\n<< /Root 10 0 R >>\n");
  analysis a = analyze_bytes(d.bytes);
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.run->catalog_entry, a.entry(1));
}

}  // namespace
}  // namespace quire_test
