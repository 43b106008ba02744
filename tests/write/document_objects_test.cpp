// Classes and numbers of the objects that the catalog's entries reach:
// document-level objects, the outline hierarchy, and what other entries share
// with the pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "write/page_groups.h"
#include "write/write_fixture.h"

using namespace quire;
using namespace quire_test;

namespace {

using nums = std::vector<std::int64_t>;

// Three pages (3, 4, 5) under the root 2; the catalog 1 has the given text.
// used_by is what page attribution would leave:
//   10, 11, 12  contents of pages 1, 2, 3
//   13          a font of pages 2 and 3
//   14          a font of pages 1 and 3, also the form's default resource
//   21, 22, 20  two outline items and the /Outlines dictionary, in that
//               table order; item 21 points at page 1 and its action 30
//               (which a link of page 1 uses), item 22 at the action 31 (a
//               link of page 3 uses it)
//   40, 41, 42  the form, a widget of page 2 and its appearance stream; the
//               widget's action is 31 too, which stays in the outlines
//   50          the name tree, whose destinations 51 (a link of page 2 uses
//               it) and 52 (links of pages 2 and 3) stand apart
//   60          the information dictionary
void document(run_state &run, const std::string &catalog) {
  hand_table(run,
             {{1, {}, f_catalog, catalog},
              {2, {}, f_pages, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"},
              {3, {0}, f_page, "<< /Type /Page /Parent 2 0 R /Contents 10 0 R >>"},
              {4, {1}, f_page, "<< /Type /Page /Parent 2 0 R /Contents 11 0 R >>"},
              {5, {2}, f_page, "<< /Type /Page /Parent 2 0 R /Contents 12 0 R >>"},
              {10, {0}},
              {11, {1}},
              {12, {2}},
              {13, {1, 2}},
              {14, {0, 2}},
              {21, {}, 0, "<< /Parent 20 0 R /Next 22 0 R /Dest [3 0 R /Fit] /A 30 0 R >>"},
              {22, {}, 0, "<< /Parent 20 0 R /Prev 21 0 R /A 31 0 R >>"},
              {20, {}, 0, "<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>"},
              {30, {0}, 0, "<< /S /GoTo /D [4 0 R /Fit] >>"},
              {31, {2}, 0, "<< /S /URI /URI (x) >>"},
              {40, {}, 0, "<< /Fields [41 0 R] /DR << /Font << /F 14 0 R >> >> >>"},
              {41, {1}, 0, "<< /P 4 0 R /AP << /N 42 0 R >> /A 31 0 R >>"},
              {42, {1}},
              {50, {}, 0, "<< /Dests << /Names [(a) 51 0 R (b) 52 0 R] >> >>"},
              {51, {1}, 0, "[4 0 R /Fit]"},
              {52, {1, 2}, 0, "[5 0 R /Fit]"},
              {60, {}}},
             {3, 4, 5}, 1, 2);
}

const char every_entry[] =
    "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /AcroForm 40 0 R /Names 50 0 R >>";
const char use_outlines[] =
    "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /PageMode /UseOutlines /AcroForm 40 0 R "
    "/Names 50 0 R >>";

std::int32_t num(const planned &out, std::int64_t old) { return out.plan.new_num.at(old); }

}  // namespace

// One row per catalog: the classes every object lands in.
TEST(DocumentObjects, ClassesByCatalogEntries) {
  struct row {
    const char *what;
    const char *catalog;
    nums doc, group0, group1, group2, shared, other, outlines;
    bool first_page, has_outlines;
  };
  const nums outline_walk = {20, 21, 22, 31, 30};  // the dictionary first, then as reached
  const row rows[] = {
      {"outlines among the other objects", every_entry,
       {14, 40, 41, 42}, {3, 10}, {4, 11}, {5, 12}, {13, 52},
       {2, 20, 21, 22, 31, 30, 50, 51, 60}, outline_walk, false, true},
      {"outlines with the first page", use_outlines,
       {14, 40, 41, 42}, {3, 20, 21, 22, 31, 30, 10}, {4, 11}, {5, 12}, {13, 52},
       {2, 50, 51, 60}, outline_walk, true, true},
      // No entry beyond /Type and /Pages: the classes by pages alone.
      {"minimal catalog", "<< /Type /Catalog /Pages 2 0 R >>",
       {}, {3, 10, 14, 30}, {4, 11, 41, 42, 51}, {5, 12, 31}, {13, 52},
       {2, 21, 22, 20, 40, 50, 60}, {}, false, false},
      // A catalog that cannot be split is written with /Type and /Pages
      // only, so its entries reach nothing either.
      {"unsplittable catalog", "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R /AcroForm 40 0 R ) >>",
       {}, {3, 10, 14, 30}, {4, 11, 41, 42, 51}, {5, 12, 31}, {13, 52},
       {2, 21, 22, 20, 40, 50, 60}, {}, false, false},
      // /Names alone: destination 51, of page 2 and the name tree, is no
      // page's own object.
      {"names only", "<< /Type /Catalog /Pages 2 0 R /Names 50 0 R >>",
       {}, {3, 10, 14, 30}, {4, 11, 41, 42}, {5, 12, 31}, {13, 52},
       {2, 21, 22, 20, 40, 50, 51, 60}, {}, false, false},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    run_state run;
    document(run, r.catalog);
    planned out;
    ASSERT_TRUE(plan_document(run, out));
    EXPECT_EQ(out.groups.doc_list, r.doc);
    ASSERT_EQ(out.groups.page_groups.size(), 3u);
    // The parts in file order, the outline hierarchy where the plan puts it.
    EXPECT_EQ(planned::old_nums(out.plan.page_part(0)), r.group0);
    EXPECT_EQ(out.groups.page_groups[1].vals, r.group1);
    EXPECT_EQ(out.groups.page_groups[2].vals, r.group2);
    EXPECT_EQ(out.groups.shared_list, r.shared);
    EXPECT_EQ(planned::old_nums(out.plan.range(out.plan.shared_end, out.plan.entries.size())), r.other);
    EXPECT_EQ(out.groups.outline_list, r.outlines);
    EXPECT_EQ(out.groups.outlines_first_page, r.first_page);
    EXPECT_EQ(out.plan.has_outlines(), r.has_outlines);
  }
}

// Numbers follow file order: the main section, the linearization dictionary,
// the catalog, the document-level objects, the hint stream, the first page.
TEST(DocumentObjects, NumberingPutsDocumentLevelObjectsAfterTheCatalog) {
  for (const char *catalog : {every_entry, use_outlines}) {
    SCOPED_TRACE(catalog);
    run_state run;
    document(run, catalog);
    planned out;
    ASSERT_TRUE(plan_document(run, out));
    const bool first = catalog == use_outlines;
    // rest 4 + shared 2 + other (9 or 4) numbers in the main section
    const std::int32_t lin = first ? 11 : 16;
    EXPECT_EQ(out.plan.lin_num, lin);
    EXPECT_EQ(num(out, 1), lin + 1);
    EXPECT_EQ(num(out, 14), lin + 2);
    EXPECT_EQ(num(out, 40), lin + 3);
    EXPECT_EQ(num(out, 41), lin + 4);
    EXPECT_EQ(num(out, 42), lin + 5);
    EXPECT_EQ(out.hint_number(), lin + 6);
    EXPECT_EQ(num(out, 3), lin + 7);  // the first page's page object: /O
    EXPECT_EQ(out.plan.total_size, lin + 7 + static_cast<std::int32_t>(out.plan.page_part(0).size()));
    // The outline dictionary leads its group, wherever that stands.
    EXPECT_EQ(num(out, 21), num(out, 20) + 1);
    EXPECT_EQ(num(out, 20), first ? lin + 8 : 7 + 1);
  }
}

// Without entries beyond /Type and /Pages the hint stream keeps lin_num + 2.
TEST(DocumentObjects, MinimalCatalogKeepsTheHintNumber) {
  run_state run;
  document(run, "<< /Type /Catalog /Pages 2 0 R >>");
  planned out;
  ASSERT_TRUE(plan_document(run, out));
  EXPECT_EQ(out.hint_number(), out.plan.lin_num + 2);
  EXPECT_EQ(num(out, 3), out.plan.lin_num + 3);
}
