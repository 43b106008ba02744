// The last occurrence of a key in the whole input: how the entries of the
// newest trailer (or cross-reference stream dictionary) are found, since an
// incrementally updated file appends its newer trailers after the older
// ones (ISO 32000-1, 7.5.6).
#pragma once

#include <cstdint>

namespace quire {

// 'find_last_key()' - position of the "/" of the last occurrence of key
// (given with its slash) in data that no letter or digit follows, or -1.
// Only letters and digits make a longer key here: "/Root_x" counts as
// "/Root", "/RootX" does not. The search runs from the end backwards, so an
// entry near the end of a file costs little.
std::int64_t find_last_key(const unsigned char *data, std::int64_t len, const char *key);

// 'find_last_keys()' - found[k] = find_last_key(data, len, keys[k]) for the
// count keys, in one walk from the end over the hits of the text the keys
// begin with in common, which ends once every key is found: an input that
// holds none of them is read once, not once a key.
void find_last_keys(const unsigned char *data, std::int64_t len, const char *const *keys, int count,
                    std::int64_t *found);

}  // namespace quire
