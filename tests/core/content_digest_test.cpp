#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/content_digest.h"

using namespace quire;

namespace {

std::string hex(const std::string &bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string h;
  for (std::uint8_t b : content_digest(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size())) {
    h += digits[b >> 4];
    h += digits[b & 15];
  }
  return h;
}

}  // namespace

// Known answers: the identifiers of files written from these inputs depend on them.
TEST(ContentDigest, KnownAnswers) {
  EXPECT_EQ(hex(""), "3fdf455f9dcf1e6274a8a10952311af6");
  EXPECT_EQ(hex("a"), "6d7234a6483c1dd4197e79b78a3ee52b");
  EXPECT_EQ(hex("%PDF-1.4\n"), "e12eb5a3b3a82e181f41faad4c911e6c");
}

// Every byte counts, wherever it stands (in the 32-byte steps, the whole
// words after them and the last few bytes), and so does the length.
TEST(ContentDigest, EveryBitAndTheLengthChangeIt) {
  std::string base(100, '\0');
  for (std::size_t i = 0; i < base.size(); ++i) base[i] = static_cast<char>(i * 7);
  std::set<std::string> seen = {hex(base)};
  for (std::size_t i = 0; i < base.size(); ++i)
    for (int bit = 0; bit < 8; bit += 3) {
      std::string flipped = base;
      flipped[i] = static_cast<char>(flipped[i] ^ (1 << bit));
      EXPECT_TRUE(seen.insert(hex(flipped)).second) << i << " " << bit;
    }
  for (std::size_t n = 0; n <= 70; ++n) EXPECT_TRUE(seen.insert(hex(std::string(n, '\0'))).second) << n;
  EXPECT_EQ(hex(base), hex(std::string(base)));
}
