// Resolving the candidates of a 64-place block, shared by the 16-byte loops
// (keyword_finder.cpp) and the 32-byte ones (byte_search_avx2.cpp). A
// candidate is a place whose byte equals a needle's first byte and whose
// byte len - 1 further on equals its last; these functions find the first
// candidate where the whole needle stands. They have internal linkage, so
// that each file keeps its own copy, built for its own instruction set.
#pragma once

#include <string.h>

#include <cstdint>

namespace quire {
namespace {

// 'needle_at()' - whether the needle (len bytes) stands at place p, p <= last.
inline bool needle_at(const unsigned char *data, std::int64_t p, const unsigned char *nd, std::int64_t len,
                      std::int64_t last) {
  return p <= last && data[p] == nd[0] && memcmp(data + p, nd, static_cast<size_t>(len)) == 0;
}

// 'first_match()' - the lowest candidate base + k of mask m (bit k) where
// the needle's middle bytes stand as well, or -1.
inline std::int64_t first_match(const unsigned char *data, std::int64_t base, std::uint64_t m,
                                const unsigned char *nd, std::int64_t len) {
  for (; m; m &= m - 1) {
    const std::int64_t p = base + __builtin_ctzll(m);
    if (len <= 2 || memcmp(data + p + 1, nd + 1, static_cast<size_t>(len - 2)) == 0) return p;
  }
  return -1;
}

// 'first_match_either()' - the lowest candidate of ma (needle a) or mb
// (needle b) where its needle stands, *which 0 or 1 (a first at a place
// that is a candidate of both), or -1.
inline std::int64_t first_match_either(const unsigned char *data, std::int64_t base, std::uint64_t ma,
                                       std::uint64_t mb, const unsigned char *na, std::int64_t alen,
                                       std::int64_t last_a, const unsigned char *nb, std::int64_t blen,
                                       std::int64_t last_b, int *which) {
  for (std::uint64_t m = ma | mb; m; m &= m - 1) {
    const std::int64_t c = base + __builtin_ctzll(m);
    const std::uint64_t bit = m & (~m + 1);
    if ((ma & bit) && needle_at(data, c, na, alen, last_a)) {
      *which = 0;
      return c;
    }
    if ((mb & bit) && needle_at(data, c, nb, blen, last_b)) {
      *which = 1;
      return c;
    }
  }
  return -1;
}

}  // namespace
}  // namespace quire
