// The block loops of find_bytes and find_either with 32-byte vectors, for
// processors that have AVX2 (chosen at run time; see keyword_finder.cpp).
#pragma once

#include <cstdint>

namespace quire {

// 'wide_search_usable()' - whether these loops may run: the processor has
// AVX2 and the tests have not turned them off.
bool wide_search_usable();

// 'set_wide_search()' - for the tests: false keeps every search on the
// 16-byte loops; true uses the wide ones again where the processor has them.
void set_wide_search(bool on);

// 'find_bytes_blocks_wide()' - the first place p where the needle nd (len
// bytes, len >= 1) stands, among the places of the 64-place blocks that
// start at from, from + 64, ... and end at or before to; -1 when there is
// none, and *next is then the first place not searched. Every load ends at
// or before to + len - 1.
std::int64_t find_bytes_blocks_wide(const unsigned char *data, std::int64_t from, std::int64_t to,
                                    const unsigned char *nd, std::int64_t len, std::int64_t *next);

// 'find_either_blocks_wide()' - the same for two needles: the first place
// where a (within last_a) or b (within last_b) stands, *which 0 or 1, among
// the blocks that end at or before block_last (<= both lasts).
std::int64_t find_either_blocks_wide(const unsigned char *data, std::int64_t from, std::int64_t block_last,
                                     const unsigned char *na, std::int64_t alen, std::int64_t last_a,
                                     const unsigned char *nb, std::int64_t blen, std::int64_t last_b,
                                     int *which, std::int64_t *next);

}  // namespace quire
