#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex/scan.h"
#include "text_bytes.h"

using namespace quire;

using quire_test::bytes;
using quire_test::len;

struct int_case {
  std::string text;
  std::int64_t pos;
  std::int64_t want;
  std::int64_t want_pos;  // where the position ends up (unchanged on failure)
};

TEST(ParseIntAt, ValuesSignsAndWhiteSpace) {
  using namespace std::string_literals;
  const std::vector<int_case> cases = {
      {"\r\n  -42 ", 0, -42, 7},
      {"007", 0, 7, 3},             // digits running up to len
      {"-0", 0, 0, 2},
      {"12abc", 0, 12, 2},          // nothing required after the digits
      {"1.5", 0, 1, 1},
      {"\0\t\f 9"s, 0, 9, 5},       // NUL, HT, FF are PDF white-space
      {"\v9", 0, -1, 0},            // VT is not
      {"+5", 0, -1, 0},             // no plus sign
      {"- 5", 0, -1, 0},            // nothing between "-" and the digits
      {"-", 0, -1, 0},
      {" \r\n\t ", 0, -1, 0},       // only white-space
      {"", 0, -1, 0},
      {"/L 17", 2, 17, 5},
      {"5", 1, -1, 1},              // position at len
      {"-1", 0, -1, 2},             // the text "-1" reads as -1 too
      {"x", 0, -1, 0},
      {"9223372036854775807 ", 0, INT64_MAX, 19},  // the largest value
      {"-9223372036854775807", 0, -INT64_MAX, 20},
      {"9223372036854775808", 0, -1, 0},           // one beyond: no valid number
      {"-9223372036854775808", 0, -1, 0},          // digit run beyond the maximum
      {"99999999999999999999999", 0, -1, 0},
      {"00000000000000000000000000009", 0, 9, 29},  // leading zeros do not overflow
  };
  for (const auto &c : cases) {
    std::int64_t pos = c.pos;
    EXPECT_EQ(parse_int_at(bytes(c.text), len(c.text), &pos), c.want) << c.text;
    EXPECT_EQ(pos, c.want_pos) << c.text;
  }
}

TEST(ParseIntAt, StopsAtLen) {
  // Digits beyond len are not read.
  std::string text = "12345";
  std::int64_t pos = 0;
  EXPECT_EQ(parse_int_at(bytes(text), 3, &pos), 123);
  EXPECT_EQ(pos, 3);
}

TEST(DictInt, FirstOccurrenceOnly) {
  struct dict_case {
    std::string text;
    const char *key;
    std::int64_t want;
  };
  const std::vector<dict_case> cases = {
      {"<< /N 3 /First 17 >>", "N", 3},
      {"<< /N 3 /First 17 >>", "First", 17},
      {"<< /N 3 /First 17 >>", "Count", -1},
      {"<< /N /X /N 4 >>", "N", -1},           // first /N has a name: no retry
      {"<< /Nx 2 /N 5 >>", "N", 5},
      {"<< /A << /N 8 >> /N 9 >>", "N", 8},    // nested counts
      {"<< /N", "N", -1},                      // key at the very end
      {"<< /N 99999999999999999999 >>", "N", -1},
  };
  for (const auto &c : cases)
    EXPECT_EQ(dict_int(bytes(c.text), len(c.text), c.key), c.want) << c.text << " /" << c.key;
}
