// Adler-32 (RFC 1950 section 8.2).
#include "codec/adler32.h"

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
