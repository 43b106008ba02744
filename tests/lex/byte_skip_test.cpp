// skip_to_stop against a byte-by-byte search, for both classes, from every
// start, on texts whose stops are sparse enough to fall in every lane of the
// sixteen-byte blocks and in the bytes after the last whole block.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "lex/byte_skip.h"

namespace {

using quire::skip_to_stop;
using quire::stop_class;

std::int64_t naive_stop(const std::string &t, std::int64_t i, const char *stops) {
  for (; i < static_cast<std::int64_t>(t.size()); ++i)
    if (t[static_cast<std::size_t>(i)] != 0 && std::strchr(stops, t[static_cast<std::size_t>(i)])) return i;
  return static_cast<std::int64_t>(t.size());
}

TEST(SkipToStop, MatchesByteByByte) {
  std::mt19937 rng(41);
  // Plain bytes (high bytes and NUL among them), and the bytes next to the
  // stops in value: "/" and ":" beside the digits, "=" beside "<" and ">".
  const std::string plain = std::string("ab /:=?') x\x80\xff") + std::string(1, '\0');
  const std::string stops = "%(<>/0123456789";
  for (int round = 0; round < 400; ++round) {
    const std::size_t n = rng() % 90;
    std::string t;
    for (std::size_t k = 0; k < n; ++k)
      t += rng() % 19 == 0 ? stops[rng() % stops.size()] : plain[rng() % plain.size()];
    const auto *p = reinterpret_cast<const unsigned char *>(t.data());
    const auto len = static_cast<std::int64_t>(t.size());
    for (std::int64_t i = 0; i <= len; ++i) {
      ASSERT_EQ(skip_to_stop<stop_class::syntax>(p, i, len), naive_stop(t, i, "%(<0123456789")) << i;
      ASSERT_EQ(skip_to_stop<stop_class::key_walk>(p, i, len), naive_stop(t, i, "%(<>/")) << i;
    }
  }
}

}  // namespace
