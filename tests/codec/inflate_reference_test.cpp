// The table-driven decoders against plain bit-by-bit ones on damaged input:
// zlib streams with bits flipped, bytes overwritten or the end cut off, at
// capacities around the decoded size. Results, out lengths and the bytes
// left in the destination must be the same, case by case.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "inflate_craft.h"
#include "zlib_control.h"
#include "inflate_reference.h"
#include "quire.h"

using namespace quire_test;

namespace {


// Inputs whose codes take every length: bytes drawn with probabilities
// halving from one value to the next give codes of up to 15 bits, and
// repeats at many distances give long distance codes too.
bytes skewed(std::mt19937 &rng, std::size_t n) {
  bytes b;
  while (b.size() < n) {
    unsigned v = 0;
    while (v < 40 && (rng() & 1)) ++v;
    b.push_back(static_cast<unsigned char>(v * 5));
    if (rng() % 16 == 0 && b.size() > 300) {
      std::size_t d = 1 + rng() % (b.size() - 1), len = 3 + rng() % 60;
      for (std::size_t i = 0; i < len; ++i) b.push_back(b[b.size() - d]);
    }
  }
  b.resize(n);
  return b;
}

bytes text(std::mt19937 &rng, std::size_t n) {
  static const char *const words[] = {"BT ", "ET\n", "0 0 1 rg ", "12 Tf ", "(Hello) Tj ", "100 200 Td ",
                                      "q ", "Q\n", "re f ", "/F1 "};
  std::string s;
  while (s.size() < n) s += words[rng() % 10];
  s.resize(n);
  return to_bytes(s);
}

// One damaged stream through both decoders and both references.
void compare(const bytes &z, std::uint64_t cap, const std::string &what) {
  SCOPED_TRACE(what + " cap " + std::to_string(cap));
  bytes a(cap + 8, 0xEE), b(cap + 8, 0xEE);
  std::uint64_t na = 1, nb = 2;
  std::int32_t ra = inflate_decompress(z.data(), z.size(), a.data(), cap, &na);
  std::int32_t rb = ref::decompress(z.data(), z.size(), b.data(), cap, &nb);
  ASSERT_EQ(ra, rb);
  ASSERT_EQ(na, nb);
  ASSERT_TRUE(a == b) << "destination bytes differ";

  ra = inflate_decompress(z.data(), z.size(), count_only, cap, &na);
  rb = ref::decompress(z.data(), z.size(), count_only, cap, &nb);
  ASSERT_EQ(ra, rb) << "count-only";
  ASSERT_EQ(na, nb) << "count-only";

  if (z.size() < 2) return;
  std::fill(a.begin(), a.end(), 0xEE);
  std::fill(b.begin(), b.end(), 0xEE);
  ASSERT_EQ(qv_inflate(z.data() + 2, z.size() - 2, a.data(), cap),
            ref::inflate(z.data() + 2, z.size() - 2, b.data(), cap));
  ASSERT_TRUE(a == b) << "qv_inflate destination bytes differ";
}

TEST(InflateReference, DamagedStreamsDecodeAsBitByBit) {
  std::mt19937 rng(20240611);
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  int cases = 0;
  for (int round = 0; round < 120; ++round) {
    const std::size_t n = 1 + rng() % 6000;
    bytes data = round % 3 == 0 ? skewed(rng, n) : round % 3 == 1 ? text(rng, n) : bytes(n, 'a');
    if (round % 3 == 2)
      for (auto &c : data) c = static_cast<unsigned char>(c + (rng() % 7 == 0 ? rng() % 3 : 0));
    const int level = static_cast<int>(rng() % 10);
    const bytes z = zlib_compress(data, level, strategies[round % 5], 15);
    const std::string base = "round " + std::to_string(round);

    // Undamaged, at the capacities that matter.
    for (std::uint64_t cap : {std::uint64_t{0}, n - 1, n, n + 5}) compare(z, cap, base);

    for (int m = 0; m < 60; ++m) {
      bytes d = z;
      // Damage mostly near the start, where block headers and code tables are.
      auto pos = [&] {
        std::size_t limit = (rng() & 1) ? std::min<std::size_t>(d.size(), 64) : d.size();
        return 2 + rng() % std::max<std::size_t>(1, limit - 2);
      };
      switch (m % 3) {
        case 0:
          for (int k = 0, flips = 1 + static_cast<int>(rng() % 3); k < flips; ++k) {
            std::size_t p = pos();
            if (p < d.size()) d[p] ^= static_cast<unsigned char>(1u << (rng() % 8));
          }
          break;
        case 1: {
          std::size_t p = pos();
          if (p < d.size()) d[p] = static_cast<unsigned char>(rng());
          break;
        }
        default:
          d.resize(rng() % d.size());
          break;
      }
      std::uint64_t cap = (rng() & 1) ? n : rng() % (n + 1);
      compare(d, cap, base + " mutation " + std::to_string(m));
      if (HasFatalFailure()) return;
      ++cases;
    }
  }
  EXPECT_EQ(cases, 120 * 60);
}

}  // namespace
