#include "analyze/page_tree_refs.h"

#include <algorithm>

#include <optional>
#include <span>

#include "analyze/collect_references.h"
#include "lex/scan.h"
#include "lex/dict_entries.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'parent_reference_at()' - where the value of a page's top-level /Parent
// begins, or -1.
std::int64_t parent_reference_at(const obj_entry &e) {
  const char *names[1] = {"Parent"};
  std::int64_t found[1] = {-1};
  find_names_top(e.text_bytes(), e.text_len, 0, e.text_len, names, 1, found);
  if (found[0] < 0) return -1;
  return skip_ws_comments(e.text_bytes(), e.text_len, found[0] + 7);
}

}  // namespace

std::vector<std::uint8_t> nodes_named_elsewhere(const run_state &run) {
  const obj_list &table = run.table;
  std::vector<std::uint8_t> named(table.entries.size(), 0);
  // The numbers that page tree nodes carry, marked when they are dense
  // enough: most references name no node and need no look-up then.
  std::int64_t last_node = 0;
  for (const obj_entry &e : table.entries)
    if (e.is_pages) last_node = std::max<std::int64_t>(last_node, e.num);
  if (last_node < 1) return named;
  std::vector<std::uint8_t> node_number;
  if (last_node <= 8 * static_cast<std::int64_t>(table.entries.size()) + 1024) {
    node_number.assign(static_cast<std::size_t>(last_node) + 1, 0);
    for (const obj_entry &e : table.entries)
      if (e.is_pages && e.num >= 1) node_number[static_cast<std::size_t>(e.num)] = 1;
  }
  auto may_be_node = [&](std::int64_t n) {
    return n >= 1 && n <= last_node && (node_number.empty() || node_number[static_cast<std::size_t>(n)]);
  };

  std::vector<std::int64_t> refs;
  for (const obj_entry &e : table.entries) {
    if (e.is_pages || !e.text || e.text_len <= 0) continue;
    const bool page = e.is_page || e.page_index >= 0;
    // A walk has read the references of most texts, pages' included; a
    // page's list leaves out its /Parent.
    std::optional<std::span<const std::int64_t>> known;
    if (!page) {
      known = known_references(run.refs, table, e);
    } else if (const auto sites = known_sites(run.refs, table, e)) {
      refs.clear();
      distinct_references(*sites, refs, static_cast<std::size_t>(e.text_len), parent_reference_at(e));
      known = refs;
    }
    if (!known) {
      refs.clear();
      collect_references(e.text_bytes(), e.text_len, refs, static_cast<std::size_t>(e.text_len),
                         page ? parent_reference_at(e) : -1);
      known = refs;
    }
    for (std::int64_t n : *known) {
      if (!may_be_node(n)) continue;
      const obj_entry *target = find_entry(table, n);
      if (target && target->is_pages) named[entry_index(table, target)] = 1;
    }
  }
  return named;
}

}  // namespace quire
