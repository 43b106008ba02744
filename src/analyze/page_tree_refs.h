// Which page tree nodes are named by something other than the page tree.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/run_state.h"

namespace quire {

// 'nodes_named_elsewhere()' - by entry index of the table: 1 for a page tree
// node (is_pages) that an object outside the page tree refers to, 0 for any
// other entry.
//
// The page tree's own references do not count: a node's /Kids and /Parent,
// and a page's top-level /Parent. Everything else does, the catalog's
// entries and a page's other entries included. A node that only the tree
// names can be left out when the tree is rebuilt; one that something else
// names must stay, so that the reference still finds a page tree node.
std::vector<std::uint8_t> nodes_named_elsewhere(const run_state &run);

}  // namespace quire
