// Small fixtures for the tests of the output side: object tables filled by
// hand, and analysed documents built from a few lines of PDF text.
#pragma once

#include <cstring>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "analyze/run_state.h"
#include "lex/dict_text.h"
#include "write/output_plan.h"
#include "write/page_groups.h"

namespace quire_test {

// One object of a hand-made table.
struct hand_obj {
  std::int64_t num;
  std::vector<std::int32_t> used_by;
  int flags = 0;  // one of the flag values below
  std::string text = "<< >>";
};
inline constexpr int f_page = 1, f_pages = 2, f_catalog = 3;

inline quire::owned_text owned_copy(const std::string &s) {
  quire::owned_text t(new char[s.size() + 1]);
  std::memcpy(t.get(), s.c_str(), s.size() + 1);
  return t;
}

// 'hand_table()' - a run whose table, page list, catalog and root are given
// directly, as the analysis would leave them (with what the catalog reaches). catalog and root are object
// numbers (0 for none).
inline void hand_table(quire::run_state &run, const std::vector<hand_obj> &objs,
                       const std::vector<std::int64_t> &pages, std::int64_t catalog,
                       std::int64_t root) {
  run.table.entries.clear();
  // The worked examples are of the one-node page tree; the balanced tree
  // has tests of its own.
  run.options.page_tree = quire::page_tree_shape::flat;
  for (const hand_obj &o : objs) {
    quire::obj_entry e;
    e.num = o.num;
    e.used_by = o.used_by;
    e.is_page = o.flags == f_page;
    e.is_pages = o.flags == f_pages;
    e.is_catalog = o.flags == f_catalog;
    e.text = owned_copy(o.text);
    e.text_len = static_cast<std::int64_t>(o.text.size());
    run.table.entries.push_back(std::move(e));
  }
  run.page_list = pages;
  run.page_count = static_cast<std::int32_t>(pages.size());
  std::unordered_map<std::int64_t, std::int32_t> index;
  for (std::size_t i = 0; i < pages.size(); ++i) index[pages[i]] = static_cast<std::int32_t>(i);
  for (auto &e : run.table.entries) {
    if (auto it = index.find(e.num); it != index.end()) e.page_index = it->second;
    if (e.num == catalog) run.catalog_entry = &e;
    if (e.num == root) run.pages_root = &e;
  }
  quire::obj_list_index(run.table);
  run.reach = quire::walk_catalog_entries(run.table, run.catalog_entry);
}

// The three-page document of the numbering example: catalog 1, root 2,
// pages 3, 4, 5, their contents 6, 7, 8, a font of pages 2 and 3 (9), an
// information dictionary (10), a font of pages 1 and 3 (11).
inline void three_pages(quire::run_state &run) {
  hand_table(run,
             {{1, {}, f_catalog},
              {2, {}, f_pages},
              {3, {0}, f_page},
              {4, {1}, f_page},
              {5, {2}, f_page},
              {6, {0}},
              {7, {1}},
              {8, {2}},
              {9, {1, 2}},
              {10, {}},
              {11, {2, 0}}},
             {3, 4, 5}, 1, 2);
}

// 'make_pdf()' - a PDF file of the given objects (number and the text
// between "obj" and "endobj") and trailer dictionary.
inline std::string make_pdf(const std::vector<std::pair<int, std::string>> &objs,
                            const std::string &trailer) {
  std::string s = "%PDF-1.4\n";
  for (const auto &[num, body] : objs)
    s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  s += "trailer\n" + trailer + "\n%%EOF\n";
  return s;
}

// The classes and the plan of a document, as a run makes them.
struct planned {
  quire::page_classes groups;
  quire::output_plan plan;

  // The old numbers of a run of plan entries.
  static std::vector<std::int64_t> old_nums(std::span<const quire::plan_entry> part) {
    std::vector<std::int64_t> v;
    for (const auto &e : part) v.push_back(e.old_num);
    return v;
  }
  // The entries of the later pages, in file order.
  std::vector<std::int64_t> later_pages() const {
    return old_nums(plan.range(plan.page_begin[1], plan.page_begin.back()));
  }
  // The text of the object with new number n.
  const quire::out_rec &rec(std::int32_t n) const { return plan.at(n)->rec; }
  std::int32_t hint_number() const { return plan.entries[plan.hint_at].num; }
};

// 'plan_document()' - classes and plan of an analysed (or hand-made) run.
inline bool plan_document(const quire::run_state &run, planned &p) {
  if (!quire::build_page_groups(run, p.groups)) return false;
  quire::make_output_plan(run, p.groups, p.plan);
  return true;
}

}  // namespace quire_test
