#include "write/page_tree_plan.h"

#include <cstddef>

namespace quire {

namespace {

// 'group_level()' - cut a level of kids into ceil(n / K) consecutive nodes
// whose sizes differ by at most one, the larger ones first; the new nodes
// are appended to built and their kids returned as the next level.
std::vector<tree_kid> group_level(const std::vector<tree_kid> &level, std::vector<tree_node> &built) {
  const auto n = static_cast<std::int64_t>(level.size());
  const std::int64_t groups = (n + page_tree_fanout - 1) / page_tree_fanout;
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

}  // namespace

page_tree_plan make_page_tree(std::int32_t pages, page_tree_shape shape) {
  page_tree_plan tree;
  std::vector<tree_kid> level;
  const bool flat = shape == page_tree_shape::flat || pages <= page_tree_fanout;
  const bool last_apart = !flat && pages - 1 > page_tree_fanout;
  const std::int32_t grouped = last_apart ? pages - 1 : pages;
  level.reserve(static_cast<std::size_t>(grouped));
  for (std::int32_t p = 0; p < grouped; ++p) level.push_back({true, p});

  // Bottom-up: the nodes as they are made, the root's kids last.
  std::vector<tree_node> built;
  if (!flat)
    while (level.size() > static_cast<std::size_t>(page_tree_fanout)) level = group_level(level, built);
  if (last_apart) level.push_back({true, pages - 1});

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
