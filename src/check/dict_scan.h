// One pass over a dictionary's text for the walks of the check: where it
// ends, where some of its own keys stand, and the references it holds.
//
// The walks read every object a page reaches and every page and node of the
// page tree; splitting each into entries (split_dict_entries) and then
// looking for keys and references takes three passes over the same bytes.
// This takes one, and reads no more of the grammar than those three answers
// need: brackets, strings and comments, names, and the "N G R" of
// next_reference.
#pragma once

#include <cstdint>
#include <vector>

namespace quire {

inline constexpr int dict_scan_keys = 8;

struct dict_scan {
  std::int64_t end = -1;  // just past the closing ">>", or -1 when it does not close below len
  // The "/" of each key asked for among the dictionary's own keys, or -1.
  std::int64_t key[dict_scan_keys] = {-1, -1, -1, -1, -1, -1, -1, -1};
};

// 'scan_dictionary()' - scan the dictionary whose "<<" is at pos in
// t[0, len). keys (at most dict_scan_keys; names without their "/", which
// the dictionary may write with #-escapes) are looked for at the
// dictionary's own level; with refs, the object
// numbers of its references are appended, except those of the values of the
// keys whose bit is set in skip (bit k for keys[k]).
dict_scan scan_dictionary(const unsigned char *t, std::int64_t len, std::int64_t pos, const char *const *keys,
                          int count, unsigned skip, std::vector<std::int64_t> *refs);

}  // namespace quire
