#include "write/page_tree_plan.h"

#include <cstddef>

namespace quire {

namespace {

// 'group_level()' - cut a level of kids into the given number of consecutive
// nodes whose sizes differ by at most one, the larger ones first; the new
// nodes are appended to built and their kids returned as the next level.
std::vector<tree_kid> group_level(const std::vector<tree_kid> &level, std::int64_t groups,
                                  std::vector<tree_node> &built) {
  const auto n = static_cast<std::int64_t>(level.size());
  const std::int64_t small = n / groups, larger = n % groups;
  std::vector<tree_kid> next;
  next.reserve(static_cast<std::size_t>(groups));
  std::size_t at = 0;
  for (std::int64_t g = 0; g < groups; ++g) {
    const std::int64_t size = small + (g < larger ? 1 : 0);
    tree_node node;
    node.kids.assign(level.begin() + static_cast<std::ptrdiff_t>(at),
                     level.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(size)));
    at += static_cast<std::size_t>(size);
    next.push_back({false, static_cast<std::int32_t>(built.size())});
    built.push_back(std::move(node));
  }
  return next;
}

// 'groups_of()' - nodes of at most K kids for n kids.
std::int64_t groups_of(std::int64_t n) { return (n + page_tree_fanout - 1) / page_tree_fanout; }

// 'upper_nodes()' - the nodes that gather leaves nodes, K a node, level by
// level, until at most K remain.
std::int64_t upper_nodes(std::int64_t leaves) {
  std::int64_t nodes = 0;
  for (std::int64_t n = leaves; n > page_tree_fanout; n = groups_of(n)) nodes += groups_of(n);
  return nodes;
}

}  // namespace

page_tree_plan make_page_tree(std::int32_t pages, page_tree_shape shape) {
  page_tree_plan tree;
  std::vector<tree_kid> level;
  const bool flat = shape == page_tree_shape::flat || pages < 3;
  const std::int32_t grouped = flat ? pages : pages - 1;
  level.reserve(static_cast<std::size_t>(grouped));
  for (std::int32_t p = 0; p < grouped; ++p) level.push_back({true, p});

  // Bottom-up: the nodes as they are made. The pages before the last go
  // under one node: directly below 2K of them, else in leaves of at least K
  // pages, as many as the budget of nodes allows (one for every K pages,
  // plus one), gathered K a node.
  std::vector<tree_node> built;
  if (!flat) {
    const std::int64_t budget = pages / page_tree_fanout + 1;
    std::int64_t leaves = grouped / page_tree_fanout;
    while (leaves >= 2 && 1 + leaves + upper_nodes(leaves) > budget) --leaves;
    if (leaves >= 2) {
      level = group_level(level, leaves, built);
      while (level.size() > static_cast<std::size_t>(page_tree_fanout))
        level = group_level(level, groups_of(static_cast<std::int64_t>(level.size())), built);
    }
    level = group_level(level, 1, built);
    level.push_back({true, pages - 1});
  }

  // Top level first: the root, then each level's nodes in page order. A
  // breadth-first walk from the root gives that order.
  tree.nodes.resize(built.size() + 1);
  tree.nodes[0].kids = std::move(level);
  std::size_t next = 1;
  for (std::size_t i = 0; i < tree.nodes.size(); ++i) {
    for (tree_kid &k : tree.nodes[i].kids) {
      if (k.is_page) continue;
      const auto b = static_cast<std::size_t>(k.index);
      tree.nodes[next].kids = std::move(built[b].kids);
      tree.nodes[next].parent = static_cast<std::int32_t>(i);
      k.index = static_cast<std::int32_t>(next++);
    }
  }

  // Page counts, from the last node up (every node stands after its parent),
  // and the node that lists each page.
  tree.page_node.assign(static_cast<std::size_t>(pages), 0);
  for (std::size_t i = tree.nodes.size(); i-- > 0;) {
    tree_node &node = tree.nodes[i];
    node.count = 0;
    for (const tree_kid &k : node.kids) {
      if (k.is_page) {
        ++node.count;
        tree.page_node[static_cast<std::size_t>(k.index)] = static_cast<std::int32_t>(i);
      } else {
        node.count += tree.nodes[static_cast<std::size_t>(k.index)].count;
      }
    }
  }
  return tree;
}

}  // namespace quire
