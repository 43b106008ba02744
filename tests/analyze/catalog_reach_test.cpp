// What the catalog's entries reach, as the analysis leaves it in the run: the
// whole of a long chain, the order it was reached in, the stops of the walk
// and the last /PageMode.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "analyze/catalog_reach.h"
#include "analyze/run_state.h"
#include "pdf_fixture.h"

namespace quire_test {
namespace {

// 'role()' - the reach flags of object num in the analysed run.
std::uint8_t role(const analysis &a, long num) {
  const quire::obj_entry *e = a.entry(num);
  if (!e) ADD_FAILURE() << "no object " << num;
  return e ? a.run->reach.role.at(quire::entry_index(a.run->table, e)) : 0;
}

}  // namespace

// Outline items are chained by /Next: a chain far longer than the 201
// levels of page attribution is all outline hierarchy.
TEST(CatalogReach, LongOutlineChainIsWalkedWhole) {
  constexpr int items = 1000;
  pdf_builder b;
  b.obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 9 0 R >>");
  b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  b.obj(9, "<< /Type /Outlines /First 10 0 R >>");
  for (int i = 0; i < items; ++i) {
    std::string text = "<< /Parent 9 0 R /Dest [3 0 R /Fit]";
    if (i + 1 < items) text += " /Next " + std::to_string(11 + i) + " 0 R";
    b.obj(10 + i, text + " >>");
  }
  analysis a = analyze_bytes(b.trailer("/Root 1 0 R").str());
  ASSERT_TRUE(a.ok) << a.error;
  const quire::catalog_reach &reach = a.run->reach;
  ASSERT_EQ(reach.outline_order.size(), static_cast<std::size_t>(items + 1));
  EXPECT_EQ(reach.outline_order.front(), 9);
  EXPECT_EQ(reach.outline_order.back(), 10 + items - 1);
  EXPECT_EQ(role(a, 10 + items - 1), quire::reach_outlines);
}

// The walk stops at pages, page tree nodes and the catalog, and reads the
// last /PageMode.
TEST(CatalogReach, WalkStopsAtStructuralNodes) {
  pdf_builder b;
  b.obj(1,
        "<< /Type /Catalog /Pages 2 0 R /PageMode /UseOutlines /OpenAction 7 0 R "
        "/PageMode /UseNone >>");
  b.obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R >>");
  b.obj(7, "<< /S /GoTo /D [3 0 R /Fit] /Root 1 0 R /Up 2 0 R /Next 6 0 R >>");
  b.obj(6, "<< /S /Named /N /NextPage >>");
  b.obj(8, "<< >>");
  analysis a = analyze_bytes(b.trailer("/Root 1 0 R").str());
  ASSERT_TRUE(a.ok) << a.error;
  for (long num : {1, 2, 3, 8}) EXPECT_EQ(role(a, num), 0) << num;
  for (long num : {7, 6}) EXPECT_EQ(role(a, num), quire::reach_document) << num;
  EXPECT_FALSE(a.run->reach.outlines_first_page);
}

}  // namespace quire_test
