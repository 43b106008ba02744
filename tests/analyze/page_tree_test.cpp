// Choosing the catalog, walking the page tree and the fallbacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze/run_state.h"
#include "pdf_fixture.h"

namespace quire_test {
namespace {

using pages_t = std::vector<std::int64_t>;

analysis analyze_ok(const pdf_builder &b) {
  analysis a = analyze_bytes(b.str());
  EXPECT_TRUE(a.ok) << a.error;
  return a;
}

long catalog_num(const analysis &a) { return a.run->catalog_entry ? static_cast<long>(a.run->catalog_entry->num) : 0; }
long root_num(const analysis &a) { return a.run->pages_root ? static_cast<long>(a.run->pages_root->num) : 0; }

TEST(FindCatalog, IncrementalUpdateNamesANewCatalog) {
  pdf_builder b = catalog_and_root("3 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>").trailer("/Root 1 0 R");
  b.obj(10, "<< /Type /Catalog /Pages 2 0 R /Outlines 11 0 R >>").trailer("/Root 10 0 R /Prev 9");
  analysis a = analyze_ok(b);
  EXPECT_EQ(catalog_num(a), 10);
  EXPECT_EQ(a.entry(10)->is_catalog, 1);
  EXPECT_EQ(a.entry(1)->is_catalog, 0);  // the first typed catalog loses its flag
}

TEST(FindCatalog, LastRootKeyRules) {
  // /RootX is passed over: the /Root before it names 7.
  pdf_builder b = catalog_and_root("3 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  b.obj(7, "<< /Pages 2 0 R >>");
  b.trailer("/Root 7 0 R").raw("% /RootX 1 0 R\n");
  analysis a = analyze_ok(b);
  EXPECT_EQ(catalog_num(a), 7);
  EXPECT_EQ(a.entry(1)->is_catalog, 0);

  // A last /Root followed by no number ends the search: the typed catalog wins.
  pdf_builder c = catalog_and_root("3 0 R");
  c.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  c.obj(7, "<< /Pages 2 0 R >>");
  c.trailer("/Root 7 0 R").raw("% /Root /Bad\n");
  a = analyze_ok(c);
  EXPECT_EQ(catalog_num(a), 1);
}

// /Root targets that cannot serve give way to the first /Catalog-typed object.
TEST(FindCatalog, UnusableRootTargets) {
  // Missing; carrying a stream; without a /Pages key (the page itself).
  for (std::string target : {std::string("/Root 99 0 R"), std::string("/Root 4 0 R"), std::string("/Root 3 0 R")}) {
    pdf_builder b = catalog_and_root("3 0 R");
    b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
    b.stream(4, "<< /Pages 2 0 R >>", "x");
    b.trailer(target);
    analysis a = analyze_ok(b);
    EXPECT_EQ(catalog_num(a), 1) << target;
    EXPECT_EQ(a.entry(3)->is_page, 1) << "the target keeps its flags";
    EXPECT_EQ(a.entry(3)->is_catalog, 0);
    EXPECT_EQ(a.pages(), (pages_t{3}));
  }
}

TEST(FindCatalog, RootWithoutPagesAndNoTypedCatalog) {
  pdf_builder b;
  b.obj(1, "<< /Outlines 9 0 R >>");
  b.obj(2, "<< /Type /Pages /Kids [3 0 R] >>");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  b.trailer("/Root 1 0 R");
  analysis a = analyze_ok(b);
  EXPECT_EQ(catalog_num(a), 1);
  EXPECT_EQ(a.entry(1)->is_catalog, 1);
  EXPECT_EQ(root_num(a), 2);  // from the flags
  EXPECT_EQ(a.pages(), (pages_t{3}));
}

TEST(BuildPageList, RootFallbacks) {
  // The catalog's /Pages names a missing object: the first /Pages-typed one.
  pdf_builder b;
  b.obj(1, "<< /Type /Catalog /Pages 50 0 R >>");
  b.obj(2, "<< /Type /Pages /Kids [4 0 R 3 0 R] >>");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  b.obj(4, "<< /Type /Page /Parent 2 0 R >>").trailer("/Root 1 0 R");
  analysis a = analyze_ok(b);
  EXPECT_EQ(root_num(a), 2);
  EXPECT_EQ(a.pages(), (pages_t{4, 3}));
  EXPECT_EQ(a.entry(4)->page_index, 0);
  EXPECT_EQ(a.entry(3)->page_index, 1);
  EXPECT_EQ(a.entry(2)->page_index, -1);

  // No /Pages-typed object: every /Page-typed object in file order.
  pdf_builder c;
  c.obj(1, "<< /Type /Catalog >>");
  c.obj(5, "<< /Type /Page >>").obj(3, "<< /Type /Page >>").trailer("/Root 1 0 R");
  a = analyze_ok(c);
  EXPECT_EQ(root_num(a), 0);
  EXPECT_EQ(a.pages(), (pages_t{5, 3}));

  // A root whose tree names no page at all (its one kid is a node without
  // kids): the same fallback, the root stays set.
  pdf_builder d = catalog_and_root("7 0 R");
  d.obj(7, "<< /Type /Pages /Kids [] >>").obj(6, "<< /Type /Page >>").trailer("/Root 1 0 R");
  a = analyze_ok(d);
  EXPECT_EQ(root_num(a), 2);
  EXPECT_EQ(a.pages(), (pages_t{6}));
}

TEST(BuildPageList, KidsForms) {
  // A bare number is a kid (the number after it is read as its generation).
  pdf_builder b = catalog_and_root("3 4 0 R 5");
  b.obj(3, "<< /Type /Page >>").obj(4, "<< /Type /Page >>").obj(5, "<< /Type /Page >>");
  b.trailer("/Root 1 0 R");
  analysis a = analyze_ok(b);
  EXPECT_EQ(a.pages(), (pages_t{3, 5}));
}

// Repeated nodes: each node is walked once, each page listed once at its
// first place.
TEST(BuildPageList, RepeatedNodesAndPages) {
  pdf_builder twice = catalog_and_root("3 0 R 4 0 R 3 0 R");
  twice.obj(3, "<< /Type /Page >>").obj(4, "<< /Type /Page >>").trailer("/Root 1 0 R");
  analysis a = analyze_ok(twice);
  EXPECT_EQ(a.pages(), (pages_t{3, 4}));
  EXPECT_EQ(a.entry(3)->page_index, 0);

  pdf_builder self = catalog_and_root("2 0 R 3 0 R");
  self.obj(3, "<< /Type /Page >>").trailer("/Root 1 0 R");
  a = analyze_ok(self);
  EXPECT_EQ(a.pages(), (pages_t{3}));

  // 33 levels of nodes, each naming the next one twice: 2^32 paths, walked once.
  pdf_builder wide;
  wide.obj(1, "<< /Type /Catalog /Pages 10 0 R >>");
  for (int level = 0; level < 31; ++level) {
    std::string next = std::to_string(11 + level) + " 0 R ";
    wide.obj(10 + level, "<< /Type /Pages /Kids [" + next + next + "] >>");
  }
  wide.obj(41, "<< /Type /Pages /Kids [5 0 R 6 0 R] >>");
  wide.obj(5, "<< /Type /Page >>").obj(6, "<< /Type /Page >>").trailer("/Root 1 0 R");
  a = analyze_ok(wide);
  EXPECT_EQ(a.pages(), (pages_t{5, 6}));
}

// A chain of nodes: a page at depth 32 below the root is listed, one at 33 not.
TEST(BuildPageList, DepthBound) {
  for (int depth : {32, 33}) {
    pdf_builder b;
    b.obj(1, "<< /Type /Catalog /Pages 100 0 R >>");
    for (int d = 0; d < depth - 1; ++d)
      b.obj(100 + d, "<< /Type /Pages /Kids [" + std::to_string(101 + d) + " 0 R] >>");
    b.obj(100 + depth - 1, "<< /Type /Pages /Kids [5 0 R] >>");
    b.obj(5, "<< /Type /Page >>").obj(6, "<< /Type /Page >>").trailer("/Root 1 0 R");
    analysis a = analyze_ok(b);
    // Beyond the bound the tree gives nothing, so the fallback lists every page.
    EXPECT_EQ(a.pages(), (depth == 32 ? pages_t{5} : pages_t{5, 6})) << depth;
  }
}

TEST(BuildPageList, PageLimit) {
  const int n = quire::max_pages + 2;
  std::string kids;
  pdf_builder pages;
  for (int i = 0; i < n; ++i) {
    kids += std::to_string(10 + i) + " 0 R ";
    pages.obj(10 + i, "<</Type/Page>>");
  }
  pdf_builder b = catalog_and_root(kids);
  b.raw(pages.str().substr(pages.str().find("10 0 obj"))).trailer("/Root 1 0 R");
  analysis a = analyze_ok(b);
  ASSERT_EQ(a.run->page_count, quire::max_pages);
  EXPECT_EQ(a.run->page_list.back(), 10 + quire::max_pages - 1);
  EXPECT_EQ(a.entry(10 + quire::max_pages)->page_index, -1);
}

}  // namespace
}  // namespace quire_test
