// The references of object texts, read once per run and kept by entry index
// for every later walk that needs them: page attribution, the walk of the
// catalog's entries and the test for page tree nodes named elsewhere.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/obj_table.h"

namespace quire {

// Valid while the table does not change.
struct reference_memo {
  std::vector<std::uint8_t> known;              // by entry index
  std::vector<std::vector<std::int64_t>> refs;  // by entry index
};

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

}  // namespace quire
