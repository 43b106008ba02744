// The fast searches of the analysis against plain byte-by-byte references:
// find_bytes against a naive search, next_keyword against find_kw.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "search/avx2/byte_search_avx2.h"
#include "search/keyword_finder.h"
#include "lex/scan.h"

namespace quire_test {
namespace {

// Reference for the forward search: to is the last start position allowed, itself included, and a
// negative from counts as 0. The length test must come before compare, which throws once i lies
// past the end of the text.
std::int64_t naive_find(const std::string &d, std::int64_t from, std::int64_t to, const std::string &needle) {
  for (std::int64_t i = std::max<std::int64_t>(from, 0); i <= to; ++i)
    if (i + static_cast<std::int64_t>(needle.size()) <= static_cast<std::int64_t>(d.size()) &&
        d.compare(static_cast<std::size_t>(i), needle.size(), needle) == 0)
      return i;
  return -1;
}

// Random texts over a small alphabet, so that keywords, near misses and
// word boundaries all occur often.
std::string random_text(std::mt19937 &rng, std::size_t n) {
  // The letter e stands twice, so it is drawn twice as often as the others.
  static const char alphabet[] = "endstreamobj \n/X1";
  // sizeof counts the closing NUL as well: 17 characters give 18, and 18 - 2 = 16 is the last
  // index that may be drawn.
  std::uniform_int_distribution<int> pick(0, static_cast<int>(sizeof alphabet) - 2);
  std::string s(n, ' ');
  for (char &c : s) c = alphabet[pick(rng)];
  return s;
}

// Each search runs with the 16-byte blocks alone and with the 32-byte ones
// (where the processor has them).
TEST(FindBytes, MatchesNaiveSearch) {
  for (bool wide : {false, true}) {
  SCOPED_TRACE(wide ? "wide blocks" : "16-byte blocks");
  quire::set_wide_search(wide);
  // Seeding inside the loop gives both block widths the same texts and ranges, and lets a failure
  // be repeated.
  std::mt19937 rng(7);
  for (int round = 0; round < 400; ++round) {
    std::string d = random_text(rng, 1 + rng() % 300);
    const auto *p = reinterpret_cast<const unsigned char *>(d.data());
    const auto n = static_cast<std::int64_t>(d.size());
    for (const std::string needle : {"obj", "endstream", "e", "stream", "/X"}) {
      // Starts run from -1, just before the text, to d.size(), just past its last byte.
      std::int64_t from = static_cast<std::int64_t>(rng() % (d.size() + 2)) - 1;
      // The upper end may lie up to 19 past the text's size, and may also fall below from, which
      // leaves an empty range.
      std::int64_t to = static_cast<std::int64_t>(rng() % (d.size() + 20));
      // Only the reference gets the clamped end; find_bytes is handed to as drawn. With 10 bytes,
      // "obj" and to = 25, last is 7. A needle longer than the text makes last negative, so the
      // expected answer is -1.
      std::int64_t last = std::min<std::int64_t>(to, n - static_cast<std::int64_t>(needle.size()));
      ASSERT_EQ(quire::find_bytes(p, n, from, to, needle.c_str(), static_cast<std::int64_t>(needle.size())),
                naive_find(d, from, last, needle))
          << d << " / " << needle << " from " << from << " to " << to;
    }
  }
  }
  quire::set_wide_search(true);
}

// Mirror of naive_find: it walks down from to, so the highest match in the range wins, and from is
// the lowest start allowed.
std::int64_t naive_find_back(const std::string &d, std::int64_t from, std::int64_t to,
                             const std::string &needle) {
  for (std::int64_t i = to; i >= std::max<std::int64_t>(from, 0); --i)
    if (i + static_cast<std::int64_t>(needle.size()) <= static_cast<std::int64_t>(d.size()) &&
        d.compare(static_cast<std::size_t>(i), needle.size(), needle) == 0)
      return i;
  return -1;
}

TEST(FindBytesBack, MatchesNaiveSearch) {
  std::mt19937 rng(9);
  for (int round = 0; round < 400; ++round) {
    std::string d = random_text(rng, 1 + rng() % 300);
    const auto *p = reinterpret_cast<const unsigned char *>(d.data());
    const auto n = static_cast<std::int64_t>(d.size());
    for (const std::string needle : {"obj", "endstream", "e", "stream", "/X"}) {
      std::int64_t from = static_cast<std::int64_t>(rng() % (d.size() + 2)) - 1;
      std::int64_t to = static_cast<std::int64_t>(rng() % (d.size() + 20));
      // As in the forward test, the clamp serves the reference alone, so find_bytes_back has to
      // cope with an end past the last place where the needle fits.
      std::int64_t last = std::min<std::int64_t>(to, n - static_cast<std::int64_t>(needle.size()));
      ASSERT_EQ(quire::find_bytes_back(p, n, from, to, needle.c_str(),
                                       static_cast<std::int64_t>(needle.size())),
                naive_find_back(d, from, last, needle))
          << d << " / " << needle << " from " << from << " to " << to;
    }
  }
}

// The range ends exactly where it says, wherever a match falls in the blocks
// of sixteen and sixty-four places that are tested together.
TEST(FindBytes, RangeEndsAreExact) {
  for (bool wide : {false, true}) {
  SCOPED_TRACE(wide ? "wide blocks" : "16-byte blocks");
  quire::set_wide_search(wide);
  // k is the only place where the needle stands, as the rest is all x. Running it from 0 to 159
  // moves the match through every offset of two 64-place blocks and half of a third.
  for (int k = 0; k < 160; ++k) {
    std::string d = std::string(static_cast<std::size_t>(k), 'x') + "endobj" + std::string(40, 'x');
    const auto *p = reinterpret_cast<const unsigned char *>(d.data());
    const auto n = static_cast<std::int64_t>(d.size());
    for (std::int64_t from : {0, 1, 5}) {
      // A start beyond k would shut out the match that the checks below expect.
      if (from > k) continue;
      // The range stops one place short of the match; for k = 0 it is empty, with its end at -1.
      EXPECT_EQ(quire::find_bytes(p, n, from, k - 1, "endobj", 6), -1) << k;
      EXPECT_EQ(quire::find_bytes(p, n, from, k, "endobj", 6), k) << k;
      EXPECT_EQ(quire::find_bytes(p, n, k + 1, n, "endobj", 6), -1) << k;
      EXPECT_EQ(quire::find_bytes_back(p, n, from, k - 1, "endobj", 6), -1) << k;
      // The end n lies past every place where six bytes still fit, yet the match at k must be
      // found.
      EXPECT_EQ(quire::find_bytes_back(p, n, from, n, "endobj", 6), k) << k;
      EXPECT_EQ(quire::find_bytes_back(p, n, k + 1, n, "endobj", 6), -1) << k;
    }
  }
  }
  quire::set_wide_search(true);
}

// A series of searches from rising starts, and some from falling ones, gives
// find_kw's answers.
TEST(NextKeyword, MatchesFindKw) {
  std::mt19937 rng(11);
  for (int round = 0; round < 300; ++round) {
    std::string d = random_text(rng, 1 + rng() % 200);
    const auto *p = reinterpret_cast<const unsigned char *>(d.data());
    const auto n = static_cast<std::int64_t>(d.size());
    for (const char *kw : {"stream", "endobj", "obj"}) {
      // One finder serves all thirty calls, so whatever it keeps from one call to the next is held
      // against find_kw, which gets only the text and the start.
      quire::keyword_finder f = quire::make_keyword_finder(p, n, kw);
      std::int64_t start = -1;
      for (int step = 0; step < 30; ++step) {
        // Steps 6, 13, 20 and 27 go back by 0 to 19 places, the others go on by 0 to 8. The start
        // can thus repeat, drop below zero or run past the end of a short text.
        start = step % 7 == 6 ? start - static_cast<std::int64_t>(rng() % 20) : start + static_cast<std::int64_t>(rng() % 9);
        ASSERT_EQ(quire::next_keyword(f, start), quire::find_kw(p, n, start, kw)) << d << " / " << kw << " @" << start;
      }
    }
  }
}

// The variant for data glued to "endstream" takes whatever byte precedes it.
TEST(NextKeyword, AnyByteBefore) {
  std::string d = "xendstreamX aendstream";
  quire::keyword_finder f =
      quire::make_keyword_finder(reinterpret_cast<const unsigned char *>(d.data()), static_cast<std::int64_t>(d.size()),
                                 "endstream", true);
  // The match at 1 is followed by X and is passed over; the one at 13 comes right after a letter
  // but ends the text, so it counts.
  EXPECT_EQ(quire::next_keyword(f, 0), 13);
}

}  // namespace
}  // namespace quire_test
