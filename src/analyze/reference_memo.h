// The references of object texts, read once per run and kept by entry index
// for every later walk that needs them: page attribution, the walk of the
// catalog's entries and the test for page tree nodes named elsewhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analyze/obj_table.h"
#include "lex/reference.h"

namespace quire {

// Valid while the table does not change. The lists of all texts stand one
// after another in two vectors, so that reading a text allocates nothing of
// its own; a text's lists are the ranges that by_entry names.
struct reference_memo {
  struct kept {
    std::size_t refs_at = 0, refs_count = 0;    // in refs
    std::size_t sites_at = 0, sites_count = 0;  // in sites
  };
  std::vector<std::uint8_t> known;  // by entry index: 1 refs read, 2 sites kept too
  std::vector<kept> by_entry;       // by entry index
  std::vector<std::int64_t> refs;   // the distinct numbers of each text read
  std::vector<reference_site> sites;  // every reference read, of the texts whose sites are kept
};

// The most sites a memo keeps (32 MiB of them): a text of little else but
// references would otherwise take several times its size again.
inline constexpr std::size_t max_memo_sites = (std::size_t{32} << 20) / sizeof(reference_site);

// 'make_reference_memo()' - an empty memo for the table.
reference_memo make_reference_memo(const obj_list &table);

// 'memo_references()' - the distinct references of the text of e, an entry
// of table, in text order (collect_references, with room for every one the
// text can hold), read on the first call and kept in memo. The span is valid
// until the memo reads another text; a walk that reads texts while it goes
// through a list takes its numbers through kept_references.
std::span<const std::int64_t> memo_references(reference_memo &memo, const obj_list &table, const obj_entry &e);

// 'kept_references()' - the list of the entry at index i, which memo has
// read.
inline std::span<const std::int64_t> kept_references(const reference_memo &memo, std::size_t i) {
  const reference_memo::kept &k = memo.by_entry[i];
  return {memo.refs.data() + k.refs_at, k.refs_count};
}

// 'known_references()' - the list memo keeps for e, or none when memo has
// none (not read yet, or a memo of another table).
std::optional<std::span<const std::int64_t>> known_references(const reference_memo &memo, const obj_list &table,
                                                              const obj_entry &e);

// 'known_sites()' - where the references of e's text stand, every one in
// text order, or none when memo has not read them (or could not keep them).
std::optional<std::span<const reference_site>> known_sites(const reference_memo &memo, const obj_list &table,
                                                           const obj_entry &e);

}  // namespace quire
