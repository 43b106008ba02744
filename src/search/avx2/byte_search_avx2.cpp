// 32-byte block loops of the byte searches. This file alone is compiled for
// AVX2; its functions run only after wide_search_usable() said yes, and it
// uses nothing but intrinsics, the C library and the internal-linkage
// helpers of block_match.h, so no code built for AVX2 is shared with the
// rest of the program.
#include "search/avx2/byte_search_avx2.h"

#include "search/block_match.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include <immintrin.h>
#define QUIRE_WIDE_SEARCH 1
#endif

namespace quire {

namespace {

// -1 unknown, 0 off, 1 on; read and written with atomic builtins, since
// searches run on more than one thread.
int wide_state = -1;

#if QUIRE_WIDE_SEARCH
// 'mask64()' - bit k set when place p + k may hold a needle whose first byte
// is in first and whose byte span further on is in last.
inline std::uint64_t mask64(const unsigned char *p, std::int64_t span, __m256i first, __m256i last) {
  const auto lo = reinterpret_cast<const __m256i *>(p);
  const auto hi = reinterpret_cast<const __m256i *>(p + 32);
  const auto lo_s = reinterpret_cast<const __m256i *>(p + span);
  const auto hi_s = reinterpret_cast<const __m256i *>(p + 32 + span);
  const __m256i m0 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(lo), first),
                                      _mm256_cmpeq_epi8(_mm256_loadu_si256(lo_s), last));
  const __m256i m1 = _mm256_and_si256(_mm256_cmpeq_epi8(_mm256_loadu_si256(hi), first),
                                      _mm256_cmpeq_epi8(_mm256_loadu_si256(hi_s), last));
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(m0)) |
         static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m1))) << 32;
}

inline __m256i splat(unsigned char c) { return _mm256_set1_epi8(static_cast<char>(c)); }
#endif

}  // namespace

bool wide_search_usable() {
#if QUIRE_WIDE_SEARCH
  int state = __atomic_load_n(&wide_state, __ATOMIC_RELAXED);
  if (state < 0) {
    state = __builtin_cpu_supports("avx2") ? 1 : 0;
    __atomic_store_n(&wide_state, state, __ATOMIC_RELAXED);
  }
  return state == 1;
#else
  return false;
#endif
}

void set_wide_search(bool on) {
#if QUIRE_WIDE_SEARCH
  __atomic_store_n(&wide_state, on && __builtin_cpu_supports("avx2") ? 1 : 0, __ATOMIC_RELAXED);
#else
  (void)on;
#endif
}

std::int64_t find_bytes_blocks_wide(const unsigned char *data, std::int64_t from, std::int64_t to,
                                    const unsigned char *nd, std::int64_t len, std::int64_t *next) {
  std::int64_t i = from;
#if QUIRE_WIDE_SEARCH
  const __m256i first = splat(nd[0]), last = splat(nd[len - 1]);
  const std::int64_t span = len - 1;
  for (; i + 63 <= to; i += 64) {
    const std::int64_t hit = first_match(data, i, mask64(data + i, span, first, last), nd, len);
    if (hit >= 0) return hit;
  }
#else
  (void)data, (void)to, (void)nd, (void)len;
#endif
  *next = i;
  return -1;
}

std::int64_t find_either_blocks_wide(const unsigned char *data, std::int64_t from, std::int64_t block_last,
                                     const unsigned char *na, std::int64_t alen, std::int64_t last_a,
                                     const unsigned char *nb, std::int64_t blen, std::int64_t last_b,
                                     int *which, std::int64_t *next) {
  std::int64_t i = from;
#if QUIRE_WIDE_SEARCH
  const __m256i fa = splat(na[0]), la = splat(na[alen - 1]);
  const __m256i fb = splat(nb[0]), lb = splat(nb[blen - 1]);
  for (; i + 63 <= block_last; i += 64) {
    const std::uint64_t ma = mask64(data + i, alen - 1, fa, la);
    const std::uint64_t mb = mask64(data + i, blen - 1, fb, lb);
    const std::int64_t hit = first_match_either(data, i, ma, mb, na, alen, last_a, nb, blen, last_b, which);
    if (hit >= 0) return hit;
  }
#else
  (void)data, (void)block_last, (void)na, (void)alen, (void)last_a, (void)nb, (void)blen, (void)last_b,
      (void)which;
#endif
  *next = i;
  return -1;
}

}  // namespace quire
