#include "analyze/reference_memo.h"

#include <algorithm>

#include "analyze/collect_references.h"

namespace quire {

reference_memo make_reference_memo(const obj_list &table) {
  reference_memo memo;
  memo.known.assign(table.entries.size(), 0);
  memo.by_entry.resize(table.entries.size());
  // Room for a reference in every sixteen bytes of text, which documents
  // rarely exceed, so that the lists seldom move as they grow.
  std::int64_t text = 0;
  for (const obj_entry &e : table.entries) text += e.text_len;
  const std::size_t guess = static_cast<std::size_t>(text / 16);
  memo.refs.reserve(std::min(guess, max_memo_sites));
  memo.sites.reserve(std::min(guess, max_memo_sites));
  return memo;
}

// A reference takes at least four bytes ("1 0R"), and the next can begin
// only after a byte that is no letter or digit, so a quarter of the text's
// length, and one, is room for every one.
std::span<const std::int64_t> memo_references(reference_memo &memo, const obj_list &table, const obj_entry &e) {
  const std::size_t i = entry_index(table, &e);
  if (!memo.known[i]) {
    // Room for one site more than the memo may still keep: a list that
    // fills it is incomplete, and not kept.
    reference_memo::kept &k = memo.by_entry[i];
    const std::size_t left = max_memo_sites - memo.sites.size();
    k.refs_at = memo.refs.size();
    k.sites_at = memo.sites.size();
    append_references(e.text_bytes(), e.text_len, memo.refs, static_cast<std::size_t>(e.text_len / 4) + 1,
                      memo.sites, left + 1);
    k.refs_count = memo.refs.size() - k.refs_at;
    k.sites_count = memo.sites.size() - k.sites_at;
    memo.known[i] = 1;
    if (k.sites_count <= left) {
      memo.known[i] = 2;
    } else {
      memo.sites.resize(k.sites_at);
      k.sites_count = 0;
    }
  }
  return kept_references(memo, i);
}

std::optional<std::span<const std::int64_t>> known_references(const reference_memo &memo, const obj_list &table,
                                                              const obj_entry &e) {
  if (memo.known.size() != table.entries.size()) return std::nullopt;
  const std::size_t i = entry_index(table, &e);
  if (!memo.known[i]) return std::nullopt;
  return kept_references(memo, i);
}

std::optional<std::span<const reference_site>> known_sites(const reference_memo &memo, const obj_list &table,
                                                           const obj_entry &e) {
  if (memo.known.size() != table.entries.size()) return std::nullopt;
  const std::size_t i = entry_index(table, &e);
  if (memo.known[i] != 2) return std::nullopt;
  const reference_memo::kept &k = memo.by_entry[i];
  return std::span<const reference_site>(memo.sites.data() + k.sites_at, k.sites_count);
}

}  // namespace quire
