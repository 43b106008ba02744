// The kept places of hit_list and the two-needle search, against plain
// searches on random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "search/avx2/byte_search_avx2.h"
#include "search/hit_list.h"
#include "search/keyword_finder.h"
#include "search/search_inputs.h"

namespace quire_test {
namespace {

TEST(HitList, MatchesFindBytes) {
  // Questions from mostly rising starts, with drops behind them, against a
  // plain search; a cap of 3 makes some lists answer from the input.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    const std::string d = random_pdf(rng, 1 + static_cast<int>(rng() % 80));
    for (const char *needle : {"obj", "stream"}) {
      const auto len = static_cast<std::int64_t>(std::strlen(needle));
      for (std::size_t cap : {std::size_t{3}, quire::hit_list_cap}) {
        quire::hit_list h = quire::make_hit_list(bytes(d), size(d), needle, len, cap);
        std::int64_t start = -1, floor = 0;
        for (int step = 0; step < 40; ++step) {
          start += static_cast<std::int64_t>(rng() % 12) - (step % 9 == 8 ? 20 : 0);
          const std::int64_t want = quire::find_bytes(bytes(d), size(d), start, size(d) - len, needle, len);
          ASSERT_EQ(quire::hit_at_or_after(h, start), want) << d << " / " << needle << " @" << start;
          if (step % 5 == 4) {
            floor = std::max(floor, start);
            quire::drop_hits_before(h, floor);
          }
        }
      }
    }
  }
}

TEST(HitList, PartnersMatchFindBytes) {
  // Two partner lists, asked in turn from starts that mostly rise, each with
  // drops of its own: every answer is still the plain search's, whichever
  // list read the place first, also when one list is capped.
  std::mt19937 rng(11);
  const char *const needle[2] = {"obj", "stream"};
  const std::int64_t len[2] = {3, 6};
  for (int round = 0; round < 300; ++round) {
    const std::string d = random_pdf(rng, 1 + static_cast<int>(rng() % 80));
    for (std::size_t cap : {std::size_t{3}, quire::hit_list_cap}) {
      quire::hit_list h[2] = {quire::make_hit_list(bytes(d), size(d), needle[0], len[0], cap),
                              quire::make_hit_list(bytes(d), size(d), needle[1], len[1])};
      quire::pair_hit_lists(h[0], h[1]);
      std::int64_t start[2] = {-1, -1}, floor[2] = {0, 0};
      for (int step = 0; step < 60; ++step) {
        const int k = static_cast<int>(rng() % 2);
        start[k] += static_cast<std::int64_t>(rng() % 16) - (step % 11 == 10 ? 25 : 0);
        const std::int64_t want = quire::find_bytes(bytes(d), size(d), start[k], size(d) - len[k], needle[k], len[k]);
        ASSERT_EQ(quire::hit_at_or_after(h[k], start[k]), want) << d << " / " << needle[k] << " @" << start[k];
        if (step % 4 == 3) {
          floor[k] = std::max(floor[k], start[k]);
          quire::drop_hits_before(h[k], floor[k]);
        }
      }
    }
  }
}

TEST(FindEither, MatchesTwoPlainSearches) {
  for (bool wide : {false, true}) {
  SCOPED_TRACE(wide ? "wide blocks" : "16-byte blocks");
  quire::set_wide_search(wide);
  std::mt19937 rng(3);
  for (int round = 0; round < 2000; ++round) {
    const std::string d = random_pdf(rng, 1 + static_cast<int>(rng() % 40));
    const std::int64_t from = static_cast<std::int64_t>(rng() % (d.size() + 2)) - 1;
    const std::int64_t to = static_cast<std::int64_t>(rng() % (d.size() + 20));
    const std::int64_t a = quire::find_bytes(bytes(d), size(d), from, to, "stream", 6);
    const std::int64_t b = quire::find_bytes(bytes(d), size(d), from, to, "obj", 3);
    const std::int64_t want = a < 0 ? b : (b < 0 ? a : std::min(a, b));
    int which = -1;
    ASSERT_EQ(quire::find_either(bytes(d), size(d), from, to, "stream", 6, "obj", 3, &which), want) << d;
    if (want >= 0) EXPECT_EQ(which, want == a ? 0 : 1) << d;
  }
  }
  quire::set_wide_search(true);
}

}  // namespace
}  // namespace quire_test
