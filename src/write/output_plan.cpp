#include "write/output_plan.h"

#include <algorithm>

#include "analyze/page_tree_refs.h"
#include "core/huge_pages.h"

namespace quire {

namespace {

// 'add_input()' - append the input objects of a list, all of one part.
void add_input(const run_state &run, output_plan &plan, std::span<const std::int64_t> list,
               file_part part, std::int32_t page) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    plan_entry e;
    e.kind = entry_kind::input_object;
    e.part = part;
    e.page = page;
    e.old_num = list[i];
    e.source = find_entry(run.table, list[i]);
    plan.entries.push_back(std::move(e));
  }
}

void add_synthetic(output_plan &plan, entry_kind kind, file_part part) {
  plan_entry e;
  e.kind = kind;
  e.part = part;
  plan.entries.push_back(std::move(e));
}

// 'number_entries()' - new numbers in file order from first, for the
// entries [begin, end).
std::int32_t number_entries(output_plan &plan, std::size_t begin, std::size_t end, std::int32_t first) {
  for (std::size_t i = begin; i < end; ++i) {
    plan_entry &e = plan.entries[i];
    e.num = first++;
    if (e.kind == entry_kind::input_object && e.old_num >= 1 && e.old_num <= plan.max_old)
      plan.new_num[static_cast<std::size_t>(e.old_num)] = e.num;
  }
  return first;
}

}  // namespace

void make_output_plan(const run_state &run, const page_classes &groups, output_plan &plan) {
  plan = output_plan{};
  const auto pages = static_cast<std::int32_t>(groups.page_groups.size());
  std::size_t total = 3 + static_cast<std::size_t>(pages) / (page_tree_fanout - 1) + groups.doc_list.size() + groups.shared_list.size() +
                      groups.other_list.size() + groups.outline_list.size();
  for (const page_group &g : groups.page_groups) total += g.vals.size();
  plan.entries.reserve(total);
  prefer_huge_pages(plan.entries.data(), total * sizeof(plan_entry));

  // The first-page section: linearization dictionary, catalog,
  // document-level objects, hint stream, the first page's part.
  add_synthetic(plan, entry_kind::linearization_dict, file_part::linearization);
  if (run.catalog_entry) add_input(run, plan, {&run.catalog_entry->num, 1}, file_part::document, -1);
  add_input(run, plan, groups.doc_list, file_part::document, -1);
  plan.hint_at = plan.entries.size();
  add_synthetic(plan, entry_kind::hint_stream, file_part::hints);

  auto outlines_here = [&](std::int32_t page) {
    plan.outline_begin = plan.entries.size();
    plan.outline_count = groups.outline_list.size();
    add_input(run, plan, groups.outline_list, file_part::outline, page);
  };
  plan.outlines_first_page = groups.outlines_first_page;
  plan.page_begin.reserve(static_cast<std::size_t>(pages) + 1);
  for (std::int32_t p = 0; p < pages; ++p) {
    const std::vector<std::int64_t> &vals = groups.page_groups[static_cast<std::size_t>(p)].vals;
    plan.page_begin.push_back(plan.entries.size());
    const file_part part = p == 0 ? file_part::first_page : file_part::later_page;
    // The page object heads its part; under /PageMode /UseOutlines the
    // outline hierarchy follows the first page's page object.
    const std::span<const std::int64_t> list(vals);
    const std::size_t head = std::min<std::size_t>(1, list.size());
    add_input(run, plan, list.first(head), part, p);
    if (p == 0 && groups.outlines_first_page) outlines_here(0);
    add_input(run, plan, list.subspan(head), part, p);
  }
  plan.page_begin.push_back(plan.entries.size());

  // The main section: shared objects, then the other objects, the page tree
  // root first and the outline hierarchy right after it.
  add_input(run, plan, groups.shared_list, file_part::shared, -1);
  plan.shared_end = plan.entries.size();
  const std::span<const std::int64_t> other(groups.other_list);
  const std::size_t root = std::min<std::size_t>(1, other.size());
  plan.tree = make_page_tree(pages, run.options.page_tree);
  if (plan.tree.nodes.size() == 1) {
    // The one-level tree: the root opens the other objects, the outline
    // hierarchy follows it.
    add_input(run, plan, other.first(root), file_part::other, -1);
    if (root) plan.entries.back().node = 0;
    if (!groups.outlines_first_page) outlines_here(-1);
    add_input(run, plan, other.subspan(root), file_part::other, -1);
  } else {
    if (!groups.outlines_first_page) outlines_here(-1);
    const std::vector<std::uint8_t> named = nodes_named_elsewhere(run);
    for (std::int64_t n : other.subspan(root)) {
      const obj_entry *e = find_entry(run.table, n);
      if (e && e->is_pages && !named[entry_index(run.table, e)]) continue;
      add_input(run, plan, {&n, 1}, file_part::other, -1);
    }
    add_input(run, plan, other.first(root), file_part::other, -1);
    if (root) plan.entries.back().node = 0;
    for (std::size_t i = 1; i < plan.tree.nodes.size(); ++i) {
      add_synthetic(plan, entry_kind::page_node, file_part::other);
      plan.entries.back().node = static_cast<std::int32_t>(i);
    }
  }

  // Numbering: the entries after the first page's part first, then the
  // first-page section from the linearization dictionary on.
  plan.max_old = groups.max_old;
  plan.new_num.assign(static_cast<std::size_t>(groups.max_old) + 1, 0);
  const std::size_t first_section_end = pages > 0 ? plan.page_begin[1] : plan.entries.size();
  plan.lin_num = number_entries(plan, first_section_end, plan.entries.size(), 1);
  plan.total_size = number_entries(plan, 0, first_section_end, plan.lin_num);

  if (run.catalog_entry) plan.catalog_num = plan.new_number(run.catalog_entry->num);
  plan.node_num.assign(plan.tree.nodes.size(), 0);
  for (const plan_entry &e : plan.entries)
    if (e.node >= 0) plan.node_num[static_cast<std::size_t>(e.node)] = e.num;

  plan.at_num.assign(static_cast<std::size_t>(plan.total_size), -1);
  for (std::size_t i = 0; i < plan.entries.size(); ++i)
    plan.at_num[static_cast<std::size_t>(plan.entries[i].num)] = static_cast<std::int32_t>(i);
}

}  // namespace quire
