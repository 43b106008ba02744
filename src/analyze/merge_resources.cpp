/*
 * Walks the pages in order and follows each one's top-level /Resources reference to its object,
 * which a map keyed by text either keeps as the first of its text or folds into the one kept.
 * Folding moves page marks and reach roles across, so both must be filled in beforehand. The page
 * lists that grew are put in order last.
 */
#include "analyze/merge_resources.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lex/char_class.h"
#include "lex/reference.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'resources_object()' - the object that the page's top-level /Resources
// names, or null when its value is no reference.
obj_entry *resources_object(obj_list &table, const obj_entry &page) {
  if (!page.text) return nullptr;
  const unsigned char *t = page.text_bytes();
  const std::int64_t len = page.text_len;
  const std::int64_t k = find_name_top(t, len, 0, len, "Resources");
  if (k < 0) return nullptr;
  const std::int64_t i = skip_pdf_ws(t, len, k + 10);
  if (i >= len || !is_digit(t[i])) return nullptr;
  const reference_scan r = read_reference(t, len, i);
  if (!r.found || r.num < 1) return nullptr;
  return find_entry(table, r.num);
}

bool mergeable(const run_state &run, const obj_entry &e) {
  if (!e.text || e.text_len <= 0 || e.has_stream || e.is_page || e.is_pages || e.is_catalog) return false;
  // An object already folded is refused when a later page names it too: its pages have moved, and
  // same_as stays a single step.
  if (e.old_linearization || e.page_index >= 0 || e.same_as) return false;
  if (&e == run.pages_root || &e == run.catalog_entry) return false;
  const std::size_t at = entry_index(run.table, &e);
  const std::uint8_t role = at < run.reach.role.size() ? run.reach.role[at] : 0;
  return (role & (reach_document | reach_outlines)) == 0;
}

}  // namespace

void merge_identical_resources(run_state &run) {
  // The keys are views into the entries' own texts, so no text may be replaced while the map
  // lives.
  std::unordered_map<std::string_view, obj_entry *> kept;
  std::vector<obj_entry *> grown;  // kept objects that took in the pages of others
  for (std::int32_t p = 0; p < run.page_count && p < static_cast<std::int32_t>(run.page_list.size()); ++p) {
    const obj_entry *page = find_entry(run.table, run.page_list[static_cast<std::size_t>(p)]);
    if (!page) continue;
    obj_entry *res = resources_object(run.table, *page);
    if (!res || !mergeable(run, *res)) continue;
    const std::string_view text(reinterpret_cast<const char *>(res->text_bytes()),
                                static_cast<std::size_t>(res->text_len));
    auto [it, fresh] = kept.try_emplace(text, res);
    obj_entry *keep = it->second;
    // Pages that share one object arrive at the kept entry itself, which must not become its own
    // double.
    if (fresh || keep == res) continue;
    res->same_as = keep->num;
    if (grown.empty() || grown.back() != keep) grown.push_back(keep);
    keep->used_by.insert(keep->used_by.end(), res->used_by.begin(), res->used_by.end());
    res->used_by.clear();
    const std::size_t from = entry_index(run.table, res), to = entry_index(run.table, keep);
    if (from < run.reach.role.size() && to < run.reach.role.size()) run.reach.role[to] |= run.reach.role[from];
  }
  // Each page stands once in an object's list: the pages taken in, in order.
  for (obj_entry *keep : grown) {
    // Pages 0, 3 joined by 1, 3 sort to 0, 1, 3, 3 and end as 0, 1, 3. An object that stands twice
    // in grown comes out the same.
    std::vector<std::int32_t> &pages = keep->used_by;
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  }
}

}  // namespace quire
