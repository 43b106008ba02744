// The page tree of the output: which node lists which pages and nodes.
//
// A flat tree is one node, the root, whose kids are all the pages. A balanced
// tree keeps the fan-out at page_tree_fanout (K): with N pages, N <= K gives
// the flat tree; otherwise the pages in order (all but the last when N - 1 >
// K) are cut into ceil(n / K) consecutive groups whose sizes differ by at most
// one, larger groups first, each group a node, and the same again on the
// nodes until at most K remain. Those are the root's kids, followed by the
// last page when it was left out, so that a viewer that looks up the last
// page first (to check the page count) reads the root and that page only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/run_options.h"

namespace quire {

// One kid of a node: a page (by page index) or another node (by node index).
struct tree_kid {
  bool is_page = true;
  std::int32_t index = 0;
};

struct tree_node {
  std::int32_t parent = -1;    // node index of the parent; -1 for the root
  std::vector<tree_kid> kids;  // in page order
  std::int32_t count = 0;      // pages below the node
};

struct page_tree_plan {
  std::vector<tree_node> nodes;         // the root first, then the other nodes, top level first
  std::vector<std::int32_t> page_node;  // by page index: the node whose kid the page is
};

// 'make_page_tree()' - the tree of the given shape over pages pages (at
// least 1).
page_tree_plan make_page_tree(std::int32_t pages, page_tree_shape shape);

}  // namespace quire
