// Adler-32 (RFC 1950 section 8.2).
#include "codec/adler32.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quire {

namespace {

// The largest prime below 2^16.
constexpr std::uint32_t adler_mod = 65521;

// The most bytes after which the second sum, starting below adler_mod, still
// fits 32 bits: 255 n (n + 1) / 2 + (n + 1) (adler_mod - 1) < 2^32.
constexpr std::uint64_t adler_run = 5552;

}  // namespace

// 'adler32()' - checksum of n bytes, both sums reduced after every run.
std::uint32_t adler32(const unsigned char *p, std::uint64_t n) {
  std::uint32_t a = 1, b = 0;
  while (n > 0) {
    std::uint64_t run = n < adler_run ? n : adler_run;
    n -= run;
    // Sixteen bytes a step: over them the second sum grows by 16 times the
    // first one plus 16 p[0] + 15 p[1] + ... + 1 p[15], so the step needs
    // no chain of dependent additions. The sums need no reduction inside a
    // run.
#if defined(__SSE2__)
    if (run >= 16) {
      // The steps of the run in vector lanes: byte sums (s1), the weighted
      // sums (s2), and the first sum as it stood before each step (before),
      // which the second sum takes 16 times.
      const __m128i zero = _mm_setzero_si128();
      const __m128i w_lo = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
      const __m128i w_hi = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
      __m128i s1 = zero, s2 = zero, before = zero;
      const std::uint64_t steps = run / 16;
      for (std::uint64_t k = 0; k < steps; ++k, p += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        before = _mm_add_epi32(before, s1);
        s1 = _mm_add_epi32(s1, _mm_sad_epu8(v, zero));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), w_lo));
        s2 = _mm_add_epi32(s2, _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), w_hi));
      }
      auto lanes = [](__m128i x) {
        alignas(16) std::uint32_t l[4];
        _mm_store_si128(reinterpret_cast<__m128i *>(l), x);
        return std::uint64_t{l[0]} + l[1] + l[2] + l[3];
      };
      const std::uint64_t sum1 = lanes(s1);
      b = static_cast<std::uint32_t>(b + 16 * steps * a + 16 * lanes(before) + lanes(s2));
      a = static_cast<std::uint32_t>(a + sum1);
      run -= 16 * steps;
    }
#endif
    while (run >= 16) {
      std::uint32_t s1 = 0, s2 = 0;
      for (int k = 0; k < 16; k++) {
        s1 += p[k];
        s2 += static_cast<std::uint32_t>(16 - k) * p[k];
      }
      b += 16 * a + s2;
      a += s1;
      p += 16;
      run -= 16;
    }
    while (run-- > 0) {
      a += *p++;
      b += a;
    }
    a %= adler_mod;
    b %= adler_mod;
  }
  return (b << 16) | a;
}

}  // namespace quire
