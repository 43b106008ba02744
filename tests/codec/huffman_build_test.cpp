// Huffman code construction: forced codes, tie-breaks, the length limit and
// the completeness of the resulting canonical codes, for both builders (the
// heap of d_build and the sorted pairing of d_build_sorted).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/huffman.h"

using namespace quire;

namespace {

// A tree for `leaves` symbols with room for its inner nodes and a sentinel.
struct built {
  std::vector<d_node> tree;
  int top = -1;
};

enum class builder { heap, sorted };
constexpr builder builders[] = {builder::heap, builder::sorted};
const char *name_of(builder w) { return w == builder::heap ? "d_build" : "d_build_sorted"; }

built build(const std::vector<std::uint32_t> &freqs, int leaves, int max_bits, builder with = builder::heap) {
  built b;
  b.tree.assign(2 * leaves + 1, d_node{});
  for (std::size_t i = 0; i < freqs.size(); i++) b.tree[i].freq = freqs[i];
  if (with == builder::heap) {
    d_heap work;
    b.top = d_build(work, b.tree.data(), leaves, max_bits);
  } else {
    b.top = d_build_sorted(b.tree.data(), leaves, max_bits);
  }
  return b;
}

// Bits the code spends on the frequencies.
std::uint64_t cost(const built &b, const std::vector<std::uint32_t> &freqs) {
  std::uint64_t bits = 0;
  for (std::size_t n = 0; n < freqs.size(); n++) bits += std::uint64_t{freqs[n]} * static_cast<std::uint64_t>(b.tree[n].code_len);
  return bits;
}

// The code as the bits a decoder reads, first bit highest.
unsigned unreversed(const d_node &n) {
  unsigned r = 0, c = n.code;
  for (int i = 0; i < n.code_len; i++, c >>= 1) r = (r << 1) | (c & 1);
  return r;
}

// Checks what every build must give: lengths within the limit and only for
// used (or forced) symbols, the Kraft sum exactly 1, and canonical codes:
// prefix-free, shorter codes first, equal lengths in symbol order.
void expect_complete_canonical(const built &b, const std::vector<std::uint32_t> &freqs,
                               int leaves, int max_bits) {
  std::uint64_t kraft = 0;  // in units of 2^-15
  int coded = 0;
  for (int n = 0; n < leaves; n++) {
    int len = b.tree[n].code_len;
    if (n > b.top) {
      EXPECT_EQ(len, 0) << "symbol " << n << " above the top";
      continue;
    }
    bool used = n < static_cast<int>(freqs.size()) && freqs[n] != 0;
    if (used) {
      EXPECT_GT(len, 0) << "used symbol " << n;
    }
    ASSERT_LE(len, max_bits) << "symbol " << n;
    ASSERT_GE(len, 0);
    if (len == 0) {
      EXPECT_EQ(b.tree[n].code, 0);
      continue;
    }
    coded++;
    kraft += std::uint64_t{1} << (15 - len);
  }
  EXPECT_GE(coded, 2);
  EXPECT_EQ(kraft, std::uint64_t{1} << 15) << "Kraft sum differs from 1";

  // Canonical order: sorted by (length, symbol), each code is the previous
  // one plus 1, shifted left by the growth in length.
  std::vector<int> order;
  for (int len = 1; len <= 15; len++)
    for (int n = 0; n <= b.top; n++)
      if (b.tree[n].code_len == len) order.push_back(n);
  unsigned expect = 0;
  int prev_len = b.tree[order[0]].code_len;
  for (std::size_t k = 0; k < order.size(); k++) {
    int len = b.tree[order[k]].code_len;
    if (k > 0) expect = (expect + 1) << (len - prev_len);
    EXPECT_EQ(unreversed(b.tree[order[k]]), expect) << "symbol " << order[k];
    prev_len = len;
  }
}

}  // namespace

TEST(HuffmanBuild, ForcesASecondCodeWhereFewerThanTwoSymbolsAreUsed) {
  struct row {
    const char *what;
    std::vector<std::uint32_t> freqs;
    int leaves, top;
    std::vector<std::pair<int, int>> codes;  // (symbol, code) of the 1-bit codes
  } rows[] = {
      {"no used symbol", {}, 30, 1, {{0, 0}, {1, 1}}},
      {"only end-of-block", [] {
         std::vector<std::uint32_t> f(286);
         f[256] = 1;
         return f;
       }(), 286, 256, {{0, 0}, {256, 1}}},
      {"only symbol 0", {7}, 19, 1, {{0, 0}, {1, 1}}},
      {"only symbol 1", {0, 7}, 19, 2, {{1, 0}, {2, 1}}},
      {"only symbol 5", {0, 0, 0, 0, 0, 3}, 19, 5, {{0, 0}, {5, 1}}},
  };
  for (const auto &r : rows)
    for (builder with : builders) {
    SCOPED_TRACE(testing::Message() << r.what << ", " << name_of(with));
    built b = build(r.freqs, r.leaves, 15, with);
    EXPECT_EQ(b.top, r.top);
    int coded = 0;
    for (int n = 0; n < r.leaves; n++) coded += b.tree[n].code_len != 0;
    EXPECT_EQ(coded, 2);
    for (auto [sym, code] : r.codes) {
      EXPECT_EQ(b.tree[sym].code_len, 1) << "symbol " << sym;
      EXPECT_EQ(b.tree[sym].code, code) << "symbol " << sym;
      EXPECT_NE(b.tree[sym].freq, 0u) << "forced symbols count once";
    }
  }
}

// Equal weights merge shallow subtrees first: with 1, 1, 2, 2 the pair (1, 1)
// must not join a 2 before the two leaves of weight 2 have joined, which
// gives four 2-bit codes rather than lengths 3, 3, 2, 1 of the same cost.
TEST(HuffmanBuild, EqualWeightsPreferTheShallowerSubtree) {
  std::vector<std::uint32_t> f = {1, 1, 2, 2};
  for (builder with : builders) {
  SCOPED_TRACE(name_of(with));
  built b = build(f, 19, 7, with);
  EXPECT_EQ(b.top, 3);
  const unsigned reversed_codes[4] = {0, 2, 1, 3};  // 00, 01, 10, 11 bit-reversed
  for (int n = 0; n < 4; n++) {
    EXPECT_EQ(b.tree[n].code_len, 2) << n;
    EXPECT_EQ(b.tree[n].code, reversed_codes[n]) << n;
  }
  }
}

// Plain Huffman lengths where no limit applies: 1, 2, 3, 3 for 8, 4, 2, 1,
// and an unused symbol in between keeps length 0.
TEST(HuffmanBuild, UnlimitedLengthsAndCanonicalCodes) {
  std::vector<std::uint32_t> f = {2, 8, 0, 4, 1};
  for (builder with : builders) {
  SCOPED_TRACE(name_of(with));
  built b = build(f, 30, 15, with);
  EXPECT_EQ(b.top, 4);
  const int lens[5] = {3, 1, 0, 2, 3};
  // Canonical: 1 -> 0, 3 -> 10, 0 -> 110, 4 -> 111, bit-reversed.
  const unsigned codes[5] = {0b011, 0b0, 0, 0b01, 0b111};
  for (int n = 0; n < 5; n++) {
    EXPECT_EQ(b.tree[n].code_len, lens[n]) << n;
    EXPECT_EQ(b.tree[n].code, codes[n]) << n;
  }
  expect_complete_canonical(b, f, 30, 15);
  }
}

// Fibonacci weights make the most unbalanced tree: 19 of them want an 18-bit
// code, 25 a 24-bit one. The limit cuts them, the repair moves leaves down
// until the code is complete again, and the least frequent symbols end up
// with the longest codes. (The lengths were worked out independently.)
TEST(HuffmanBuild, FibonacciWeightsRespectTheLimit) {
  struct row {
    int symbols, leaves, max_bits;
    std::vector<int> lens;
  } rows[] = {
      {19, 19, 7, {7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 3, 2, 1}},
      {25, 286, 15, {15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 15, 14,
                     14, 11, 10, 9,  8,  7,  6,  5,  4,  3,  2,  1}},
  };
  for (const auto &r : rows)
    for (builder with : builders) {
    SCOPED_TRACE(testing::Message() << r.symbols << " weights, limit " << r.max_bits << ", " << name_of(with));
    std::vector<std::uint32_t> f = {1, 1};
    while (static_cast<int>(f.size()) < r.symbols) f.push_back(f[f.size() - 1] + f[f.size() - 2]);
    built b = build(f, r.leaves, r.max_bits, with);
    EXPECT_EQ(b.top, r.symbols - 1);
    std::vector<int> lens;
    for (int n = 0; n < r.symbols; n++) lens.push_back(b.tree[n].code_len);
    EXPECT_EQ(lens, r.lens);
    expect_complete_canonical(b, f, r.leaves, r.max_bits);
  }
}

// Many frequency tables, from flat to steeply skewed, for the three alphabets
// of a DEFLATE block: every one gives a complete code within its limit.
TEST(HuffmanBuild, RandomFrequenciesGiveCompleteLimitedCodes) {
  struct alphabet {
    int leaves, max_bits;
  } alphabets[] = {{286, 15}, {30, 15}, {19, 7}};
  std::mt19937 rng(12345);
  for (const auto &a : alphabets) {
    for (int trial = 0; trial < 300; trial++) {
      std::vector<std::uint32_t> f(a.leaves);
      int shape = trial % 4;
      for (int n = 0; n < a.leaves; n++) {
        auto r = static_cast<std::uint32_t>(rng());
        switch (shape) {
          case 0: f[n] = r % 1000; break;                             // flat, some zeros
          case 1: f[n] = r % 3 == 0 ? 0 : 1u << (r % 25); break;      // wide spread
          case 2: f[n] = n < 45 ? (1u << (n % 31)) + r % 7 : r % 2; break;  // near geometric
          default: f[n] = r % 5 == 0 ? r % 100000 : 0; break;         // sparse
        }
      }
      if (shape == 2 && a.leaves > 40) {
        // Fibonacci over the first 40 symbols: lengths near 40 before the cut.
        std::uint32_t x = 1, y = 1;
        for (int n = 0; n < 40; n++) {
          f[n] = x;
          std::uint32_t z = x + y;
          x = y;
          y = z;
        }
      }
      int top = -1;
      for (int n = 0; n < a.leaves; n++)
        if (f[n]) top = n;
      std::uint64_t costs[2];
      int longest[2] = {};
      for (builder with : builders) {
        SCOPED_TRACE(testing::Message() << a.leaves << " leaves, trial " << trial << ", " << name_of(with));
        built b = build(f, a.leaves, a.max_bits, with);
        if (top >= 2) {
          EXPECT_EQ(b.top, top);
        }
        expect_complete_canonical(b, f, a.leaves, a.max_bits);
        costs[with == builder::sorted] = cost(b, f);
        for (int n = 0; n < a.leaves; n++) longest[with == builder::sorted] = std::max<int>(longest[with == builder::sorted], b.tree[n].code_len);
      }
      // Where neither code reaches the limit both are plain Huffman codes:
      // equally short, however their ties fall.
      if (longest[0] < a.max_bits && longest[1] < a.max_bits) {
        EXPECT_EQ(costs[1], costs[0]) << a.leaves << " leaves, trial " << trial;
      }
      if (HasFailure()) return;
    }
  }
}

// The heap order on its own, one sift-down of the top entry of three-entry
// heaps: the smaller child by frequency, then by depth; on a full tie between
// the children the left one; and a full tie with the chosen child stops.
TEST(HuffmanBuild, SiftDownTieBreaks) {
  struct row {
    const char *what;
    std::uint32_t freq[3];  // of nodes 0 (the top), 1 (left) and 2 (right)
    std::int16_t depth[3];
    int heap_after[3];
  } rows[] = {
      {"smaller frequency on the right", {9, 5, 4}, {0, 0, 0}, {2, 1, 0}},
      {"equal frequency, shallower right", {9, 4, 4}, {0, 2, 1}, {2, 1, 0}},
      {"equal frequency, shallower left", {9, 4, 4}, {0, 1, 2}, {1, 0, 2}},
      {"full tie between the children", {9, 4, 4}, {0, 1, 1}, {1, 0, 2}},
      {"full tie with the child stops", {4, 4, 4}, {1, 1, 1}, {0, 1, 2}},
      {"deeper top sinks below an equal child", {4, 4, 4}, {2, 1, 1}, {1, 0, 2}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    d_node tree[3] = {};
    d_heap w = {};
    for (int n = 0; n < 3; n++) {
      tree[n].freq = r.freq[n];
      w.depth[n] = r.depth[n];
      w.heap[n + 1] = n;
    }
    w.heap_size = 3;
    d_pqdown(w, tree, 1);
    for (int k = 0; k < 3; k++) EXPECT_EQ(w.heap[k + 1], r.heap_after[k]) << "entry " << k + 1;
  }
}
