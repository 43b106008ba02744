// The compressor's exact output: the empty stream, how inputs are tokenized,
// how they are cut into blocks, and how far matches reach.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "codec/deflate.h"
#include "codec/deflate_match.h"
#include "deflate_reader.h"
#include "quire.h"

using namespace quire;
using quire_test::deflate;
using quire_test::read_zlib;

namespace {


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

// A fixed mixture of runs, random bytes, skewed literals and copies from
// near and far, from a 64-bit linear congruential generator.
std::string mixed(std::size_t n) {
  std::uint64_t x = 2024;
  auto next = [&x] {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    return x >> 33;
  };
  std::string b;
  while (b.size() < n) {
    switch (next() % 5) {
      case 0: {
        auto c = static_cast<char>(next() % 256);
        b.append(1 + next() % 300, c);
        break;
      }
      case 1:
        for (auto k = 1 + next() % 64; k > 0; k--) b += static_cast<char>(next() % 256);
        break;
      case 2:
        for (auto k = 1 + next() % 200; k > 0; k--) {
          std::uint64_t r = next();
          int j = 0;
          while ((r & 1) && j < 30) r >>= 1, j++;
          b += static_cast<char>('A' + j);
        }
        break;
      default:
        if (b.size() > 16) {
          std::size_t d = 1 + next() % std::min<std::size_t>(b.size(), 40000);
          for (auto len = 3 + next() % 300; len > 0; len--) b += b[b.size() - d];
        }
    }
  }
  b.resize(n);
  return b;
}

}  // namespace

// Whole streams, byte for byte. The empty input: one final dynamic block in
// which literal 0 and end-of-block have 1-bit codes, and so do distance codes
// 0 and 1, then the checksum 1. The others were worked out independently by
// a slow, literal model of the coding rules, from their token lists below.
TEST(DeflateFormat, ExactBytes) {
  struct row {
    const char *what;
    std::string in;
    std::vector<unsigned char> out;
  } rows[] = {
      {"empty", "",
       {0x78, 0x01, 0x05, 0xC1, 0x81, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0xFF, 0xD5, 0x08,
        0x00, 0x00, 0x00, 0x01}},
      {"abcabcabc", "abcabcabc",
       {0x78, 0x01, 0x1D, 0xC2, 0x01, 0x09, 0x00, 0x00, 0x00, 0x83, 0xB0, 0xAC,
        0xDE, 0xFE, 0x1D, 0x84, 0x8F, 0x31, 0xF9, 0x00, 0x11, 0x3D, 0x03, 0x73}},
      {"xyzxyz", "xyzxyz",
       {0x78, 0x01, 0x05, 0xC1, 0x01, 0x01, 0x00, 0x00, 0x00, 0x40,
        0xA0, 0xDB, 0x58, 0xAF, 0x30, 0x6C, 0x09, 0xEF, 0x02, 0xD7}},
      {"1000 equal bytes", std::string(1000, 'q'),
       {0x78, 0x01, 0xED, 0xC1, 0x31, 0x0D, 0x00, 0x00, 0x00, 0xC3, 0x20, 0xCD,
        0xF5, 0xFF, 0xCC, 0xC7, 0x02, 0x14, 0xF0, 0x6E, 0x32, 0x4D, 0xB9, 0x78}},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(deflate(r.in), std::string(r.out.begin(), r.out.end()));
  }

  // Five blocks of everything at once, by checksum: 57,596 bytes whose
  // CRC-32 the same model gives.
  std::string in = mixed(300000);
  ASSERT_EQ(crc32(0, reinterpret_cast<const Bytef *>(in.data()), 300000), 0x3966cfdeu)
      << "the input differs from the model's";
  std::string z = deflate(in);
  EXPECT_EQ(z.size(), 57596u);
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef *>(z.data()), static_cast<uInt>(z.size())),
            0x36783b7fu);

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
    auto chains = std::make_unique<d_chains>();
    d_counts counts{};
    std::size_t n = d_tokenize(reinterpret_cast<const unsigned char *>(r.in.data()),
                               static_cast<std::uint32_t>(r.in.size()), t.data(), *chains, counts);
    t.resize(n);
    EXPECT_EQ(show(t), show(r.tokens));
    // The counts: each literal under its byte, each match under one length
    // symbol and one distance code.
    std::uint32_t bytes[256] = {}, matches = 0;
    for (const d_token &k : r.tokens) k.length ? matches++ : bytes[k.value]++;
    for (int c = 0; c < 256; c++) EXPECT_EQ(counts.lit[c], bytes[c]) << c;
    std::uint32_t lengths = 0, distances = 0;
    for (int k = 257; k < 286; k++) lengths += counts.lit[k];
    for (std::uint32_t d : counts.dist) distances += d;
    EXPECT_EQ(counts.lit[256], 0u);
    EXPECT_EQ(lengths, matches);
    EXPECT_EQ(distances, matches);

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

namespace {

std::string zlib_of(const std::string &in, deflate_state &state) {
  std::uint64_t len = 0;
  auto z = deflate_zlib(reinterpret_cast<const unsigned char *>(in.data()), in.size(), &len, state);
  return z ? std::string(reinterpret_cast<const char *>(z.get()), len) : std::string("failed");
}

std::string zlib_of(const std::string &in) {
  std::uint64_t len = 0;
  auto z = deflate_zlib(reinterpret_cast<const unsigned char *>(in.data()), in.size(), &len);
  return z ? std::string(reinterpret_cast<const char *>(z.get()), len) : std::string("failed");
}

}  // namespace

// A state used for one compression after another, small and large (the two
// ways its chains are cleared), gives each input the bytes a fresh state
// gives; so do threads compressing at once, each with a state of its own.
TEST(DeflateFormat, StatesOfTheirOwnGiveTheSameBytes) {
  std::vector<std::string> inputs;
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "<< /Type /Annot /Rect [" + std::to_string(i % 97) + " 0 9 9] >>\n";
  inputs.push_back(text.substr(0, 100));
  inputs.push_back(text);  // several blocks, the first ones cleared whole
  inputs.push_back(text.substr(5, 3000));
  inputs.push_back(random_bytes(9000, 7));
  inputs.push_back("");
  inputs.push_back(text.substr(77, 8191));
  inputs.push_back(text.substr(3, 8192));
  inputs.push_back(text.substr(0, 40));

  std::vector<std::string> fresh;
  for (const std::string &in : inputs) fresh.push_back(zlib_of(in));

  auto reused = std::make_unique<deflate_state>();
  for (std::size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(zlib_of(inputs[i], *reused), fresh[i]) << i;

  std::vector<std::vector<std::string>> got(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < got.size(); ++t)
    threads.emplace_back([&, t] {
      auto state = std::make_unique<deflate_state>();
      for (int round = 0; round < 3; ++round)
        for (std::size_t i = 0; i < inputs.size(); ++i) got[t].push_back(zlib_of(inputs[(i + t) % inputs.size()], *state));
    });
  for (auto &th : threads) th.join();
  for (std::size_t t = 0; t < got.size(); ++t)
    for (std::size_t k = 0; k < got[t].size(); ++k)
      EXPECT_EQ(got[t][k], fresh[(k % inputs.size() + t) % inputs.size()]) << t << " " << k;
}

namespace {

std::string zlib_at(const std::string &in, deflate_state &state, match_effort effort) {
  std::uint64_t len = 0;
  auto z = deflate_zlib(reinterpret_cast<const unsigned char *>(in.data()), in.size(), &len, state, effort);
  return z ? std::string(reinterpret_cast<const char *>(z.get()), len) : std::string("failed");
}

// Object-stream-like text: small dictionaries with references and numbers.
std::string object_text(std::size_t n) {
  std::string s;
  std::mt19937 rng(11);
  for (int i = 0; s.size() < n; ++i)
    s += "<< /Type /Annot /Subtype /Link /Rect [" + std::to_string(rng() % 600) + " " + std::to_string(rng() % 800) +
         " 9 9] /Border [0 0 0] /A << /S /GoTo /D [" + std::to_string(i % 500 + 3) + " 0 R /XYZ null " +
         std::to_string(rng() % 800) + " null] >> >>\n";
  s.resize(n);
  return s;
}

}  // namespace

// The quick effort writes streams that any decoder reads back to the input,
// at most a tenth longer than the thorough ones on text; a state used
// for both in turn gives each effort the bytes a fresh state gives it.
TEST(DeflateFormat, QuickEffortDecodesAndStaysClose) {
  const std::string text = object_text(300000);
  const std::vector<std::string> inputs = {
      "", "abcabcabc", std::string(1000, 'q'), text.substr(0, 700), text.substr(0, 8191), text,
      random_bytes(70000, 5), mixed(140000), text.substr(0, 65537)};
  auto fresh = std::make_unique<deflate_state>();
  std::vector<std::string> quick, thorough;
  for (const std::string &in : inputs) {
    SCOPED_TRACE(in.size());
    quick.push_back(zlib_at(in, *fresh, match_effort::quick));
    thorough.push_back(zlib_at(in, *fresh, match_effort::thorough));
    quire_test::read_stream s;
    ASSERT_NO_THROW(s = read_zlib(quick.back()));
    EXPECT_EQ(s.data, in);
    std::vector<unsigned char> back(in.size() + 1);
    uLongf back_len = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &back_len, reinterpret_cast<const Bytef *>(quick.back().data()),
                         static_cast<uLong>(quick.back().size())),
              Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(back.data()), back_len), in);
    EXPECT_EQ(thorough.back(), zlib_of(in));
  }
  for (std::size_t i : {4u, 5u}) EXPECT_LE(quick[i].size(), thorough[i].size() * 11 / 10) << i;
  EXPECT_LT(quick[5].size(), text.size() / 5);

  auto fresh_quick = std::make_unique<deflate_state>();
  for (std::size_t i = 0; i < inputs.size(); ++i)
    EXPECT_EQ(zlib_at(inputs[i], *fresh_quick, match_effort::quick), quick[i]) << i;
}

namespace {

// Bytes whose literal counts grow like Fibonacci numbers: 25 symbols, whose
// plain Huffman code would be 24 bits long at its deepest, so the length
// limit is what shapes the literal code.
std::string fibonacci_literals() {
  std::string s;
  std::uint32_t x = 1, y = 1;
  for (int c = 0; c < 25; c++) {
    s += std::string(x, static_cast<char>('A' + c));
    const std::uint32_t z = x + y;
    x = y;
    y = z;
  }
  // Shuffled, so that matches do not swallow the runs.
  std::mt19937 rng(9);
  std::shuffle(s.begin(), s.end(), rng);
  return s.substr(0, 65536);
}

std::string all_bytes(int repeats) {
  std::string s;
  for (int r = 0; r < repeats; r++)
    for (int c = 0; c < 256; c++) s += static_cast<char>(c);
  return s;
}

}  // namespace

// The quick effort's codes come from sorted frequencies: on the inputs that
// make a code degenerate (no symbol, one, all 256 literals, long runs that
// leave one length and one distance, a literal code cut at 15 bits, noise)
// zlib's inflate and the test's own reader give back the input, and a state
// whose chain entries are near the end of their 32-bit range (where they
// start again from zero) gives the bytes a fresh state gives.
TEST(DeflateFormat, QuickEffortEdgeCasesDecode) {
  const struct row {
    const char *what;
    std::string in;
  } rows[] = {
      {"empty", ""},
      {"one byte", "a"},
      {"one symbol, three times", "aaa"},
      {"all 256 literals once", all_bytes(1)},
      {"all 256 literals, repeated", all_bytes(300)},
      {"a long run", std::string(200000, 'x')},
      {"two long runs", std::string(70000, 'x') + std::string(70000, 'y')},
      {"literals cut at 15 bits", fibonacci_literals()},
      {"noise", random_bytes(100000, 21)},
      {"noise, one block", random_bytes(65536, 22)},
  };
  auto fresh = std::make_unique<deflate_state>();
  auto worn = std::make_unique<deflate_state>();
  // The first block moves the entries past their start; the next ones run
  // into the end of the range.
  EXPECT_FALSE(zlib_at("warm up", *worn, match_effort::quick).empty());
  worn->chains.q_base = UINT32_MAX - 3 * 65536;
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    const std::string z = zlib_at(r.in, *fresh, match_effort::quick);
    std::vector<unsigned char> back(r.in.size() + 1);
    uLongf back_len = static_cast<uLongf>(back.size());
    ASSERT_EQ(uncompress(back.data(), &back_len, reinterpret_cast<const Bytef *>(z.data()), static_cast<uLong>(z.size())),
              Z_OK);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(back.data()), back_len), r.in);
    quire_test::read_stream s;
    ASSERT_NO_THROW(s = read_zlib(z));
    EXPECT_EQ(s.data, r.in);
    EXPECT_EQ(zlib_at(r.in, *worn, match_effort::quick), z);
  }
  EXPECT_LT(worn->chains.q_base, 16u * 65536) << "the entries did not start again";
}
