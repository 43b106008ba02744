// The references of object texts, read once per run and kept by entry index
// for every later walk that needs them: page attribution, the walk of the
// catalog's entries and the test for page tree nodes named elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/obj_table.h"
#include "lex/reference.h"

namespace quire {

// Valid while the table does not change.
struct reference_memo {
  std::vector<std::uint8_t> known;                 // by entry index: 1 refs read, 2 sites kept too
  std::vector<std::vector<std::int64_t>> refs;     // by entry index: the distinct numbers
  std::vector<std::vector<reference_site>> sites;  // by entry index: every reference read
  std::size_t site_count = 0;                      // sites kept, all entries together
};

// The most sites a memo keeps (32 MiB of them): a text of little else but
// references would otherwise take several times its size again.
inline constexpr std::size_t max_memo_sites = (std::size_t{32} << 20) / sizeof(reference_site);

// 'make_reference_memo()' - an empty memo for the table.
reference_memo make_reference_memo(const obj_list &table);

// 'memo_references()' - the distinct references of the text of e, an entry
// of table, in text order (collect_references, with room for every one the
// text can hold), read on the first call and kept in memo.
const std::vector<std::int64_t> &memo_references(reference_memo &memo, const obj_list &table, const obj_entry &e);

// 'known_references()' - the list memo keeps for e, or null when memo has
// none (not read yet, or a memo of another table).
const std::vector<std::int64_t> *known_references(const reference_memo &memo, const obj_list &table,
                                                  const obj_entry &e);

// 'known_sites()' - where the references of e's text stand, every one in
// text order, or null when memo has not read them (or could not keep them).
const std::vector<reference_site> *known_sites(const reference_memo &memo, const obj_list &table,
                                              const obj_entry &e);

}  // namespace quire
