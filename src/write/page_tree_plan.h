// The page tree of the output: which node lists which pages and nodes.
//
// A flat tree is one node, the root, whose kids are all the pages. The
// balanced tree of N pages (N >= 3; fewer get the flat one) has two kids at
// the root: a node holding the first N - 1 pages, then the last page. A
// viewer that looks up the last page when it opens a file (to check the
// page count) reads the root, that node's /Count and the page; one that
// looks for page one reads the nodes on its path, never another page. The
// node holds the pages directly when they are fewer than 2K (K =
// page_tree_fanout); otherwise they are cut into leaves of at least K
// consecutive pages, sizes differing by at most one, larger first, as many
// leaves as keep the nodes added to one for every K pages plus one, and the
// leaves are gathered K a node, level by level, until at most K remain.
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
