#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "write/page_tree_plan.h"

using namespace quire;

namespace {

std::vector<int> kid_sizes(const page_tree_plan &t, const tree_node &n) {
  std::vector<int> v;
  for (const tree_kid &k : n.kids)
    v.push_back(k.is_page ? -1 : static_cast<int>(t.nodes[static_cast<std::size_t>(k.index)].kids.size()));
  return v;
}

}  // namespace

// Groups of sizes that differ by at most one, larger first; the last page
// apart as the root's last kid once more than 33 pages.
TEST(PageTreePlan, GroupSizesAndTheLastPage) {
  struct row {
    int pages;
    std::vector<int> root;  // per kid of the root: a node's kid count, or -1 for a page
  } rows[] = {
      {33, {17, 16}},               // 33 pages, none left apart
      {34, {17, 16, -1}},           // 33 grouped, the last apart
      {68, {23, 22, 22, -1}},       // 67 grouped
      {1025, std::vector<int>(32, 32)},
      {33 * 32 + 1, {17, 16, -1}},  // 33 nodes of 32, grouped again
  };
  rows[3].root.push_back(-1);
  for (const row &r : rows) {
    SCOPED_TRACE(r.pages);
    const page_tree_plan t = make_page_tree(r.pages, page_tree_shape::balanced);
    EXPECT_EQ(kid_sizes(t, t.nodes[0]), r.root);
    EXPECT_EQ(t.nodes[0].count, r.pages);
    // Top level first: every node stands after its parent; the pages in
    // order, each listed by the node page_node names.
    std::vector<int> order;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
      EXPECT_LT(t.nodes[i].parent, static_cast<int>(i));
      EXPECT_EQ(t.nodes[i].parent < 0, i == 0);
    }
    std::function<void(std::int32_t)> visit = [&](std::int32_t n) {
      for (const tree_kid &k : t.nodes[static_cast<std::size_t>(n)].kids) {
        if (!k.is_page) {
          visit(k.index);
          continue;
        }
        order.push_back(k.index);
        EXPECT_EQ(t.page_node[static_cast<std::size_t>(k.index)], n);
      }
    };
    visit(0);
    for (int p = 0; p < r.pages; ++p) ASSERT_EQ(order[static_cast<std::size_t>(p)], p);
  }
}

TEST(PageTreePlan, FlatShapeAndSmallDocumentsHaveOneNode) {
  for (auto [pages, shape] : {std::pair{1000, page_tree_shape::flat}, {32, page_tree_shape::balanced},
                              {1, page_tree_shape::balanced}}) {
    const page_tree_plan t = make_page_tree(pages, shape);
    ASSERT_EQ(t.nodes.size(), 1u) << pages;
    EXPECT_EQ(t.nodes[0].kids.size(), static_cast<std::size_t>(pages));
    EXPECT_EQ(t.nodes[0].count, pages);
  }
}
