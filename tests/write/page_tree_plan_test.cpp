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

// The root holds a node of every page but the last, then the last page;
// that node holds the pages directly below 64 of them, else leaves of at
// least 32 pages (sizes differing by at most one, larger first), as many as
// keep the nodes added to one for every 32 pages plus one, gathered 32 a
// node until at most 32 remain.
TEST(PageTreePlan, ShapesForManySizes) {
  struct row {
    int pages;
    std::vector<int> below;  // per kid of the node below the root: a node's kid count, or -1 for a page
  } rows[] = {
      {3, {-1, -1}},
      {33, std::vector<int>(32, -1)},  // the 33-page case: the last page still apart
      {64, std::vector<int>(63, -1)},
      {65, {32, 32}},
      {100, {33, 33, 33}},
      {1000, std::vector<int>(31, 0)},  // 999 pages: 7 leaves of 33, 24 of 32
      {33 * 32 + 1, std::vector<int>(32, 33)},
      {10000, {}},
      {262144, {}},
  };
  for (int i = 0; i < 7; ++i) rows[5].below[static_cast<std::size_t>(i)] = 33;
  for (int i = 7; i < 31; ++i) rows[5].below[static_cast<std::size_t>(i)] = 32;
  for (const row &r : rows) {
    SCOPED_TRACE(r.pages);
    const page_tree_plan t = make_page_tree(r.pages, page_tree_shape::balanced);
    ASSERT_GE(t.nodes.size(), 2u);
    // The root: the node, then the last page.
    const tree_node &root = t.nodes[0];
    ASSERT_EQ(root.kids.size(), 2u);
    EXPECT_FALSE(root.kids[0].is_page);
    EXPECT_TRUE(root.kids[1].is_page);
    EXPECT_EQ(root.kids[1].index, r.pages - 1);
    EXPECT_EQ(root.count, r.pages);
    if (!r.below.empty()) EXPECT_EQ(kid_sizes(t, t.nodes[static_cast<std::size_t>(root.kids[0].index)]), r.below);
    // The nodes added: at most one for every 32 pages, plus one; none with
    // more than 63 kids.
    EXPECT_LE(t.nodes.size() - 1, static_cast<std::size_t>(r.pages / 32 + 1));
    for (const tree_node &n : t.nodes) EXPECT_LE(n.kids.size(), 63u);
    // Top level first: every node stands after its parent; the pages in
    // order, each listed by the node page_node names; a node's count is the
    // pages below it.
    std::vector<int> order;
    for (std::size_t i = 0; i < t.nodes.size(); ++i) {
      EXPECT_LT(t.nodes[i].parent, static_cast<int>(i));
      EXPECT_EQ(t.nodes[i].parent < 0, i == 0);
    }
    std::function<int(std::int32_t)> visit = [&](std::int32_t n) {
      int below = 0;
      for (const tree_kid &k : t.nodes[static_cast<std::size_t>(n)].kids) {
        if (!k.is_page) {
          below += visit(k.index);
          continue;
        }
        ++below;
        order.push_back(k.index);
        EXPECT_EQ(t.page_node[static_cast<std::size_t>(k.index)], n);
      }
      EXPECT_EQ(t.nodes[static_cast<std::size_t>(n)].count, below);
      return below;
    };
    visit(0);
    ASSERT_EQ(order.size(), static_cast<std::size_t>(r.pages));
    for (int p = 0; p < r.pages; ++p) ASSERT_EQ(order[static_cast<std::size_t>(p)], p);
  }
}

TEST(PageTreePlan, FlatShapeAndSmallDocumentsHaveOneNode) {
  for (auto [pages, shape] : {std::pair{1000, page_tree_shape::flat}, {32, page_tree_shape::flat},
                              {2, page_tree_shape::balanced}, {1, page_tree_shape::balanced}}) {
    const page_tree_plan t = make_page_tree(pages, shape);
    ASSERT_EQ(t.nodes.size(), 1u) << pages;
    EXPECT_EQ(t.nodes[0].kids.size(), static_cast<std::size_t>(pages));
    EXPECT_EQ(t.nodes[0].count, pages);
  }
}
