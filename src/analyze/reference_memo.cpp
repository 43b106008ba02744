#include "analyze/reference_memo.h"

#include "analyze/collect_references.h"

namespace quire {

reference_memo make_reference_memo(const obj_list &table) {
  reference_memo memo;
  memo.known.assign(table.entries.size(), 0);
  memo.refs.resize(table.entries.size());
  memo.sites.resize(table.entries.size());
  return memo;
}

// A reference takes at least four bytes ("1 0R"), and the next can begin
// only after a byte that is no letter or digit, so a quarter of the text's
// length, and one, is room for every one.
const std::vector<std::int64_t> &memo_references(reference_memo &memo, const obj_list &table, const obj_entry &e) {
  const std::size_t i = entry_index(table, &e);
  if (!memo.known[i]) {
    // Room for one site more than the memo may still keep: a list that
    // fills it is incomplete, and not kept.
    std::vector<reference_site> &sites = memo.sites[i];
    const std::size_t left = max_memo_sites - memo.site_count;
    collect_references(e.text_bytes(), e.text_len, memo.refs[i], static_cast<std::size_t>(e.text_len / 4) + 1, -1,
                       &sites, left + 1);
    memo.known[i] = 1;
    if (sites.size() <= left) {
      memo.site_count += sites.size();
      memo.known[i] = 2;
    } else {
      sites = {};
    }
  }
  return memo.refs[i];
}

const std::vector<std::int64_t> *known_references(const reference_memo &memo, const obj_list &table,
                                                  const obj_entry &e) {
  if (memo.known.size() != table.entries.size()) return nullptr;
  const std::size_t i = entry_index(table, &e);
  return memo.known[i] ? &memo.refs[i] : nullptr;
}

const std::vector<reference_site> *known_sites(const reference_memo &memo, const obj_list &table,
                                              const obj_entry &e) {
  if (memo.known.size() != table.entries.size() || memo.sites.size() != table.entries.size()) return nullptr;
  const std::size_t i = entry_index(table, &e);
  return memo.known[i] == 2 ? &memo.sites[i] : nullptr;
}

}  // namespace quire
