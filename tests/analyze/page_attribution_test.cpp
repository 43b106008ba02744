// Which pages use each object: the direct walks, the inherited pass and the
// reference scanner they share.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze/collect_references.h"
#include "analyze/page_attribution.h"
#include "analyze/resources_text.h"
#include "pdf_fixture.h"

namespace quire_test {
namespace {

using marks = std::vector<std::int32_t>;
using nums = std::vector<std::int64_t>;

struct ref_case {
  const char *text;
  nums want;
  std::size_t room = 1000;
};

void PrintTo(const ref_case &c, std::ostream *os) { *os << c.text; }

class CollectReferences : public ::testing::TestWithParam<ref_case> {};

TEST_P(CollectReferences, Finds) {
  const ref_case &c = GetParam();
  nums list;
  std::string t = c.text;
  const auto *bytes = reinterpret_cast<const unsigned char *>(t.data());
  const auto size = static_cast<std::int64_t>(t.size());
  quire::collect_references(bytes, size, list, c.room);
  EXPECT_EQ(list, c.want);

  // The list made from the sites of one reading is the list of a reading
  // of its own, with each reference left out in turn too.
  nums all;
  std::vector<quire::reference_site> sites;
  quire::collect_references(bytes, size, all, size + 1, -1, &sites, t.size() + 1);
  std::vector<std::int64_t> skips{-1, 0};
  for (const quire::reference_site &r : sites) skips.push_back(r.at);
  for (std::int64_t skip_at : skips) {
    nums read, derived;
    quire::collect_references(bytes, size, read, c.room, skip_at);
    quire::distinct_references(sites, derived, c.room, skip_at);
    EXPECT_EQ(derived, read) << "left out at " << skip_at;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CollectReferences,
    ::testing::Values(ref_case{"<< /A 1 0 R /B [2 0 R 3 0 R] >>", {1, 2, 3}},
                      ref_case{"(5 0 R) 6 0 R", {6}},
                      ref_case{"(a\\) 5 0 R) 6 0 R", {6}},
                      ref_case{"((5 0 R) 7 0 R) 6 0 R", {6}},
                      ref_case{"<35 0 52> 6 0 R", {6}},
                      ref_case{"% 5 0 R\r6 0 R", {6}},
                      ref_case{"6 0 R % 5 0 R", {6}},
                      ref_case{"12 0 RG 7 0 R", {7}},
                      ref_case{"5 6 0 R", {6}},
                      ref_case{"/F1 5 0 R", {5}},
                      ref_case{"0 0 R 3 1 R 4\n0\rR", {3, 4}},
                      ref_case{"3 0 R 4 0 R 3 0 R", {3, 4}},
                      ref_case{"1 0 R (never closed 5 0 R", {1}},
                      ref_case{"1 0 R <never closed 5 0 R", {1, 5}},  // a hex string broken at "n"
                      ref_case{"1 0 R <0a 5 0 R", {1}},                // "0a 5 0 " is hex: 5 0 R is not seen
                      ref_case{"99999999999999999999 0 R 2 0 R", {2}},
                      // As in renumbering, a generation beyond 64 bits names no object.
                      ref_case{"3 99999999999999999999 R 2 0 R", {2}},
                      ref_case{"1 0 R 2 0 R 3 0 R", {1, 2}, 2},
                      ref_case{"7 0 R", {7}},
                      // Runs of numbers: each number may begin a reference.
                      ref_case{"1 2 3 0 R", {3}},
                      ref_case{"0 0 612 792 5 0 R", {5}},
                      ref_case{"3 0 4 0 R", {4}},
                      ref_case{"1 0 obj 2 0 R", {2}},
                      ref_case{"12.5 0 R", {5}},
                      ref_case{"7 0 R8 0 R", {8}},
                      ref_case{"4 0", {}},
                      ref_case{"4 ", {}},
                      // Around the last R, after which no reference can stand.
                      ref_case{"[1 2 3 0 4 0]", {}},
                      ref_case{"1 0 R 2 0 RG 3 0", {1}},
                      ref_case{"1 0 R 2 0 R7", {1}},
                      ref_case{"1 0 R 2 0 R", {1, 2}},
                      ref_case{"1 0 R (2 0 R", {1}},
                      ref_case{"1 0 R <2 0 R> 3 0 R 4 5 6", {1, 3}},
                      ref_case{"/Rect [1 2 3 4] 5 0 /R", {}},
                      // Far from the next R: only comments and strings count
                      // up to the numbers that end at it.
                      ref_case{"[0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19] 5 0 R", {5}},
                      ref_case{"[0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15] (6 0 R) 7 0 R", {7}},
                      ref_case{"% 0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 12\n0 R 3 0 R", {3}},
                      ref_case{"[0 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 0 R", {20}},
                      ref_case{"<0 1 2 3 4 5 6 7 8 9 a b c d e f 0 1 2 3 4 5 6 7 8 9> 1 0 R", {1}}));

// A long list (past the short-list search) still keeps each number once.
TEST(CollectReferencesLong, DistinctInTextOrder) {
  std::string t;
  nums want;
  std::vector<bool> seen(400);
  auto add = [&](int n) {
    t += std::to_string(n) + " 0 R ";
    if (!seen[static_cast<std::size_t>(n)]) want.push_back(n);
    seen[static_cast<std::size_t>(n)] = true;
  };
  for (int i = 1; i <= 300; ++i) {
    add(i);
    add((i * 7) % 350 + 1);
  }
  nums list;
  quire::collect_references(reinterpret_cast<const unsigned char *>(t.data()),
                            static_cast<std::int64_t>(t.size()), list, 100000);
  EXPECT_EQ(list, want);
}

// Four pages; fonts 20 and 21, content streams, annotations.
analysis four_pages(const std::string &extra_page0 = "") {
  pdf_builder b = catalog_and_root("3 0 R 4 0 R 5 0 R 6 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R /F2 20 0 R >> >> "
           "/Contents 10 0 R /Annots [30 0 R 31 0 R] " + extra_page0 + ">>");
  b.obj(4, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 21 0 R >> >> /Contents 11 0 R >>");
  b.obj(5, "<< /Type /Page /Parent 2 0 R /Resources << >> >>");
  b.obj(6, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F1 20 0 R >> >> /Annots [32 0 R] >>");
  b.stream(10, "<< /Length 5 >>", "BT /F1 12 Tf 99 0 R ET");  // content: not followed
  b.stream(11, "<< >>", "q Q");
  b.obj(20, "<< /Type /Font /FontDescriptor 22 0 R >>");
  b.obj(21, "<< /Type /Font >>");
  b.obj(22, "<< /Type /FontDescriptor /FontFile 23 0 R >>");
  b.stream(23, "<< /Length1 3 >>", "abc");
  b.obj(30, "<< /Type /Annot /Subtype /Link /P 3 0 R /Dest [4 0 R /Fit] >>");
  b.obj(31, "<< /Type /Annot /Parent 2 0 R /X 1 0 R >>");
  b.obj(32, "<< /Type /Annot /P 6 0 R /Y 33 0 R >>");
  b.obj(33, "<< /Z (12 0 R) /W <39393920302052> %99 0 R\n >>");
  b.obj(99, "<< /Type /Thing >>");
  b.trailer("/Root 1 0 R");
  return analyze_bytes(b.str());
}

TEST(MarkPageObjects, DirectWalks) {
  analysis a = four_pages();
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.used_by(20), (marks{0, 3}));  // named twice by page 0, once by page 3
  EXPECT_EQ(a.used_by(22), (marks{0, 3}));
  EXPECT_EQ(a.used_by(23), (marks{0, 3}));
  EXPECT_EQ(a.used_by(21), (marks{1}));
  EXPECT_EQ(a.used_by(10), (marks{0}));
  EXPECT_EQ(a.used_by(11), (marks{1}));
  // Each page object carries its own mark only: the link's destination
  // names page 1 and the annotation's /P its own page, and both walks stop.
  EXPECT_EQ(a.used_by(3), (marks{0}));
  EXPECT_EQ(a.used_by(4), (marks{1}));
  EXPECT_EQ(a.used_by(6), (marks{3}));
  EXPECT_EQ(a.used_by(30), (marks{0}));
  EXPECT_EQ(a.used_by(32), (marks{3}));
  // Strings, hex strings, comments and content streams are not followed.
  EXPECT_EQ(a.used_by(33), (marks{3}));
  EXPECT_EQ(a.used_by(99), marks{});
  // The catalog and the page tree node stay unmarked whatever names them.
  EXPECT_EQ(a.used_by(1), marks{});
  EXPECT_EQ(a.used_by(2), marks{});
}

TEST(MarkPageObjects, ThumbnailIsNoPageObject) {
  pdf_builder b = catalog_and_root("3 0 R 4 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /Thumb 40 0 R /Annots [30 0 R] >>");
  b.obj(4, "<< /Type /Page /Parent 2 0 R /Thumb 41 0 R /Annots [31 0 R] >>");
  b.stream(40, "<< /Type /XObject /ColorSpace 42 0 R >>", "thumb");
  b.stream(41, "<< >>", "thumb");
  b.obj(42, "[/Indexed /DeviceRGB 1 43 0 R]");
  b.obj(30, "<< /Type /Annot >>");
  b.obj(31, "<< /Type /Annot /AP 41 0 R >>");  // another reference to the thumbnail counts
  b.trailer("/Root 1 0 R");
  analysis a = analyze_bytes(b.str());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.used_by(40), marks{});
  EXPECT_EQ(a.used_by(42), marks{});  // reached only through the thumbnail
  EXPECT_EQ(a.used_by(41), (marks{1}));
  EXPECT_EQ(a.used_by(30), (marks{0}));
}

TEST(MarkPageObjects, ReferenceDepthBound) {
  pdf_builder b = catalog_and_root("3 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /A 1000 0 R >>");
  for (int i = 0; i < 205; ++i) b.obj(1000 + i, "<< /Next " + std::to_string(1001 + i) + " 0 R >>");
  b.trailer("/Root 1 0 R");
  analysis a = analyze_bytes(b.str());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.used_by(1000), (marks{0}));  // step 1
  EXPECT_EQ(a.used_by(1199), (marks{0}));  // step 200
  EXPECT_EQ(a.used_by(1200), marks{});     // step 201
  EXPECT_EQ(a.used_by(1204), marks{});
}

// Calls out of page order (no run makes them) still keep each mark once.
TEST(MarkPageObjects, MarksStayDistinctInAnyOrder) {
  analysis a = four_pages();
  ASSERT_TRUE(a.ok) << a.error;
  quire::obj_list &t = a.run->table;
  for (std::int32_t p : {2, 0, 3, 1, 2, 0}) quire::mark_page_objects(t, 3, p, 0);
  EXPECT_EQ(a.used_by(20), (marks{0, 3, 2, 1}));
  quire::end_direct_marks(t);
  for (std::int32_t p : {3, 1, 5, 0, 5}) quire::mark_page_objects(t, 20, p, 1);
  EXPECT_EQ(a.used_by(20), (marks{0, 3, 2, 1, 5}));
}

// A page tree whose node carries /Resources, and pages that inherit them.
pdf_builder inheriting(const std::string &node_resources, const std::string &page2_extra = "") {
  pdf_builder b = catalog_and_root("3 0 R 4 0 R 5 0 R", "/Resources " + node_resources + " ");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /Resources << /Font << /F9 21 0 R >> >> >>");
  b.obj(4, "<< /Type /Page /Parent 2 0 R >>");
  b.obj(5, "<< /Type /Page /Parent 2 0 R " + page2_extra + ">>");
  b.obj(20, "<< /Type /Font /FontDescriptor 22 0 R >>");
  b.obj(21, "<< /Type /Font /W 23 0 R >>");
  b.obj(22, "<< /Type /FontDescriptor >>");
  b.obj(23, "[1 2 3]");
  b.obj(24, "<< /Font << /F1 20 0 R /F2 21 0 R >> >>");
  b.trailer("/Root 1 0 R");
  return b;
}

TEST(MarkInheritedResources, InlineAndIndirectParentResources) {
  // The third holds a NUL byte in a string before the fonts: the copy of
  // the dictionary is read to its length, not to that byte.
  for (std::string res : {std::string("<< /Font << /F1 20 0 R /F2 21 0 R >> >>"), std::string("24 0 R"),
                          std::string("<< /ProcSet (a\0b) /Font << /F1 20 0 R /F2 21 0 R >> >>", 54)}) {
    analysis a = analyze_bytes(inheriting(res).str());
    ASSERT_TRUE(a.ok) << a.error;
    SCOPED_TRACE(res);
    EXPECT_EQ(a.used_by(20), (marks{1, 2}));
    EXPECT_EQ(a.used_by(22), (marks{1, 2}));
    // Marked directly for page 0 first, then inherited by pages 1 and 2.
    EXPECT_EQ(a.used_by(21), (marks{0, 1, 2}));
    EXPECT_EQ(a.used_by(23), (marks{0, 1, 2}));
    EXPECT_EQ(a.used_by(2), marks{});
  }
}

TEST(MarkInheritedResources, DirectMarkOfALaterPageComesFirst) {
  // Page 2 reaches font 20 directly (through an annotation) and has no
  // /Resources; page 1 inherits the font afterwards.
  pdf_builder b = inheriting("<< /Font << /F1 20 0 R >> >>", "/Annots [30 0 R]");
  b.obj(30, "<< /Type /Annot /DA 20 0 R >>");
  analysis a = analyze_bytes(b.str());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.used_by(20), (marks{2, 1}));
}

TEST(MarkInheritedResources, OwnUnresolvableResourcesBlockInheritance) {
  pdf_builder b = catalog_and_root("3 0 R", "/Resources << /Font << /F1 20 0 R >> >> ");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /Resources 77 0 R >>");
  b.obj(20, "<< /Type /Font >>").trailer("/Root 1 0 R");
  analysis a = analyze_bytes(b.str());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.used_by(20), marks{});
}

TEST(MarkInheritedResources, SixtyFourReferencesAtMost) {
  std::string fonts;
  for (int i = 0; i < 70; ++i) fonts += "/F" + std::to_string(i) + " " + std::to_string(100 + i) + " 0 R ";
  pdf_builder b = catalog_and_root("3 0 R", "/Resources << /Font << " + fonts + ">> >> ");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  for (int i = 0; i < 70; ++i) b.obj(100 + i, "<< /Type /Font >>");
  b.trailer("/Root 1 0 R");
  analysis a = analyze_bytes(b.str());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.used_by(163), (marks{0}));
  EXPECT_EQ(a.used_by(164), marks{});
}

// A /Parent chain of page tree nodes above a page that the tree does not
// name (the root lists no page, so the pages are the /Page-typed objects);
// only node k has /Resources. Ancestors up to 32 steps away are looked at.
TEST(MarkInheritedResources, ParentChainBound) {
  for (int k : {32, 33}) {
    pdf_builder b;
    b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.obj(2, "<< /Type /Pages /Kids [] >>");
    b.obj(3, "<< /Type /Page /Parent 101 0 R >>");
    for (int i = 1; i <= 33; ++i)
      b.obj(100 + i, "<< /Type /Pages /Parent " + std::to_string(101 + i) + " 0 R" +
                         (i == k ? " /Resources << /Font << /F1 20 0 R >> >>" : "") + " >>");
    b.obj(20, "<< /Type /Font >>").trailer("/Root 1 0 R");
    analysis a = analyze_bytes(b.str());
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.used_by(20), (k == 32 ? marks{0} : marks{})) << k;

    // The text form gives the same answer.
    const quire::text_copy d = quire::inherited_resources_text(a.run->table, a.entry(3));
    EXPECT_EQ(static_cast<bool>(d), k == 32) << k;
  }
}

TEST(ResourcesText, OwnAndInherited) {
  analysis a = analyze_bytes(inheriting("24 0 R").str());
  ASSERT_TRUE(a.ok) << a.error;
  const quire::obj_list &t = a.run->table;
  auto text = [](const quire::text_copy &c) {
    return std::string(c.bytes.get(), static_cast<std::size_t>(c.len));
  };
  const quire::text_copy own = quire::own_resources_text(t, a.entry(3));
  ASSERT_TRUE(own);
  EXPECT_EQ(text(own), "<< /Font << /F9 21 0 R >> >>");
  EXPECT_FALSE(quire::own_resources_text(t, a.entry(4)));
  EXPECT_FALSE(quire::own_resources_text(t, nullptr));
  const quire::text_copy inh = quire::inherited_resources_text(t, a.entry(4));
  ASSERT_TRUE(inh);
  EXPECT_EQ(text(inh), "<< /Font << /F1 20 0 R /F2 21 0 R >> >>");
  EXPECT_EQ(text(quire::inherited_resources_text(t, a.entry(3))), text(own));
}

}  // namespace
}  // namespace quire_test
