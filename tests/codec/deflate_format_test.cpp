// The compressor's exact output: the empty stream, how inputs are tokenized,
// how they are cut into blocks, and how far matches reach.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "codec/deflate_match.h"
#include "deflate_reader.h"
#include "quire.h"

using namespace quire;
using quire_test::read_zlib;

namespace {

// The input goes in a heap block of its exact size, so that a sanitizer
// build catches any read past its end.
std::string deflate(const std::string &in) {
  std::vector<unsigned char> exact(in.begin(), in.end());
  unsigned char *out = nullptr;
  std::uint64_t out_len = 0;
  std::int64_t r = qv_deflate(exact.data(), exact.size(), &out, &out_len);
  EXPECT_EQ(r, 0);
  if (r != 0 || out == nullptr) return {};
  std::string s(reinterpret_cast<char *>(out), out_len);
  std::free(out);
  return s;
}

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (auto &c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

d_token lit(char c) { return {0, static_cast<std::uint16_t>(static_cast<unsigned char>(c))}; }
d_token match(int length, int distance) {
  return {static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
}

std::string show(const std::vector<d_token> &t) {
  std::string s;
  for (const auto &k : t)
    s += k.length ? "(" + std::to_string(k.length) + "," + std::to_string(k.value) + ")"
                  : "'" + std::string(1, static_cast<char>(k.value)) + "'";
  return s;
}

// Matches that a block of random bytes could hold by chance are short; a
// repeat of the data shows as a long one.
std::size_t longest_match(const std::vector<d_token> &tokens) {
  std::size_t best = 0;
  for (const auto &t : tokens) best = std::max<std::size_t>(best, t.length);
  return best;
}

}  // namespace

TEST(DeflateFormat, EmptyInputIsEighteenFixedBytes) {
  const unsigned char expect[18] = {0x78, 0x01, 0x05, 0xC1, 0x81, 0x00, 0x00, 0x00, 0x00,
                                    0x00, 0x10, 0xFF, 0xD5, 0x08, 0x00, 0x00, 0x00, 0x01};
  EXPECT_EQ(deflate(""), std::string(reinterpret_cast<const char *>(expect), 18));

  // The same through a null source, and the block header counts behind it:
  // literal 0 and end-of-block, two distance codes, 18 code-length lengths.
  unsigned char *out = nullptr;
  std::uint64_t out_len = 0;
  ASSERT_EQ(qv_deflate(nullptr, 0, &out, &out_len), 0);
  ASSERT_EQ(out_len, 18u);
  std::string s(reinterpret_cast<char *>(out), out_len);
  std::free(out);
  auto r = read_zlib(s);
  ASSERT_EQ(r.blocks.size(), 1u);
  EXPECT_TRUE(r.blocks[0].final);
  EXPECT_EQ(r.blocks[0].hlit, 0);
  EXPECT_EQ(r.blocks[0].hdist, 1);
  EXPECT_EQ(r.blocks[0].hclen + 4, 18);
  EXPECT_TRUE(r.blocks[0].tokens.empty());
  EXPECT_EQ(r.adler, 1u);
}

// How short inputs are cut into literals and matches, both straight from the
// match finder and as the stream carries them.
TEST(DeflateFormat, GreedyTokens) {
  struct row {
    std::string in;
    std::vector<d_token> tokens;
  } rows[] = {
      // The repeat at position 3 cannot use position 0, which reads as none.
      {"abcabcabc", {lit('a'), lit('b'), lit('c'), lit('a'), match(5, 3)}},
      {"xyzxyz", {lit('x'), lit('y'), lit('z'), lit('x'), lit('y'), lit('z')}},
      {std::string(1000, 'q'),
       {lit('q'), lit('q'), match(258, 1), match(258, 1), match(258, 1), match(224, 1)}},
      {"a", {lit('a')}},
      // Position 0 is never a source, so the second "a" stays a literal; the
      // last three bytes still match. A repeat of two bytes never does.
      {"abcdabcd", {lit('a'), lit('b'), lit('c'), lit('d'), lit('a'), match(3, 4)}},
      // Position 0 again: the second "abc" is a literal, "bcde" matches.
      {"abcdeXabcdeYabcde", {lit('a'), lit('b'), lit('c'), lit('d'), lit('e'), lit('X'),
                             lit('a'), match(4, 6), lit('Y'), match(5, 6)}},
      {"abXab", {lit('a'), lit('b'), lit('X'), lit('a'), lit('b')}},
      // Of two equally long matches the nearer is kept ...
      {"_abcQabcRabcS", {lit('_'), lit('a'), lit('b'), lit('c'), lit('Q'), match(3, 4),
                         lit('R'), match(3, 4), lit('S')}},
      // ... and a longer one further back beats a nearer short one.
      {"_abcdQabcRabcd", {lit('_'), lit('a'), lit('b'), lit('c'), lit('d'), lit('Q'),
                          match(3, 5), lit('R'), match(4, 9)}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.in.substr(0, 20));
    std::vector<d_token> t(r.in.size() + 1);
    std::size_t n = d_tokenize(reinterpret_cast<const unsigned char *>(r.in.data()),
                               static_cast<std::uint32_t>(r.in.size()), t.data());
    t.resize(n);
    EXPECT_EQ(show(t), show(r.tokens));

    auto s = read_zlib(deflate(r.in));
    ASSERT_EQ(s.blocks.size(), 1u);
    EXPECT_EQ(show(s.blocks[0].tokens), show(r.tokens));
    EXPECT_EQ(s.data, r.in);
  }
}

TEST(DeflateFormat, BlocksOf64KiBOnlyTheLastOneFinal) {
  struct row {
    std::size_t size;
    std::vector<std::size_t> blocks;
  } rows[] = {
      {1, {1}},
      {65535, {65535}},
      {65536, {65536}},
      {65537, {65536, 1}},
      {3 * 65536 + 100, {65536, 65536, 65536, 100}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.size);
    std::string in = random_bytes(r.size, 7);
    auto s = read_zlib(deflate(in));
    ASSERT_EQ(s.blocks.size(), r.blocks.size());
    for (std::size_t b = 0; b < r.blocks.size(); b++) {
      EXPECT_EQ(s.blocks[b].out_bytes, r.blocks[b]) << "block " << b;
      EXPECT_EQ(s.blocks[b].final, b + 1 == r.blocks.size()) << "block " << b;
    }
    EXPECT_EQ(s.data, in);
  }
}

// A block never matches into the one before it, and within a block a
// match reaches at most 32,767 bytes back.
TEST(DeflateFormat, HistoryStopsAtTheBlockAndTheWindow) {
  std::string r = random_bytes(65536, 11);

  // The second block repeats the first: all literals (and chance matches).
  auto s = read_zlib(deflate(r + r.substr(0, 1000)));
  ASSERT_EQ(s.blocks.size(), 2u);
  EXPECT_LT(longest_match(s.blocks[1].tokens), 8u);
  std::size_t literals = 0;
  for (const auto &t : s.blocks[1].tokens) literals += t.length == 0;
  EXPECT_GT(literals, 990u);

  // Inside a block: a repeat 32,768 bytes back is not found, one 32,767 back
  // is, as one run of 258-byte matches.
  struct row {
    std::size_t distance;
    bool found;
  } rows[] = {{32768, false}, {32767, true}, {40000, false}};
  for (const auto &w : rows) {
    SCOPED_TRACE(w.distance);
    std::string in = r.substr(0, w.distance + 5) + r.substr(5, 2000);
    auto t = read_zlib(deflate(in));
    ASSERT_EQ(t.blocks.size(), 1u);
    EXPECT_EQ(t.data, in);
    std::size_t at_distance = 0;
    for (const auto &k : t.blocks[0].tokens)
      if (k.length) {
        EXPECT_LE(k.value, 32767);
        if (k.value == w.distance) at_distance += k.length;
      }
    if (w.found) {
      EXPECT_EQ(at_distance, 2000u);
      EXPECT_EQ(longest_match(t.blocks[0].tokens), 258u);
    } else {
      EXPECT_LT(longest_match(t.blocks[0].tokens), 8u);
    }
  }
}

// Equal inputs give equal bytes, whatever ran before.
TEST(DeflateFormat, OutputDependsOnlyOnTheInput) {
  std::string a = random_bytes(70000, 3), b(200000, 'z');
  std::string first = deflate(a);
  deflate(b);
  EXPECT_EQ(deflate(a), first);
}
