// What a caller may choose about a run of the optimizer. The C interface
// always runs with the defaults; the command sets them from its options.
#pragma once

namespace quire {

// The shape of the output's page tree.
enum class page_tree_shape {
  flat,      // one node, the root, whose kids are all the pages
  balanced,  // at most page_tree_fanout kids a node, the last page a kid of the root
};

inline constexpr int page_tree_fanout = 32;

struct run_options {
  page_tree_shape page_tree = page_tree_shape::balanced;
};

}  // namespace quire
