#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex/scan.h"

using namespace quire;

namespace {

const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

}  // namespace

struct head_case {
  std::string text;  // the header; "obj" is its last three bytes
  std::int64_t want;
  std::int64_t num;  // checked only on success
  std::int64_t gen;
};

TEST(ParseObjHead, BackwardReader) {
  using namespace std::string_literals;
  const std::vector<head_case> cases = {
      {"12 0 obj", 0, 12, 0},
      {"7 0 obj", 0, 7, 0},             // one-digit number at index 0
      {"12 0obj", 0, 12, 0},            // no white-space needed before obj
      {"x12 0 obj", 1, 12, 0},          // the byte before the number is not examined
      {"%12 0 obj", 1, 12, 0},
      {"\n4 2 obj", 1, 4, 2},
      {"5\v0 obj", 0, 5, 0},            // VT is standard white-space
      {"5 \t\r\n0 \v\f obj", 0, 5, 0},
      {"123 65535 obj", 0, 123, 65535},
      {"endobj 3 0 obj", 7, 3, 0},
      {"10 obj", -1, 0, 0},             // only one number
      {"5\0" "0 obj"s, -1, 0, 0},        // NUL is not standard white-space
      {"5 -1 obj", -1, 0, 0},           // negative generation
      {"5 x obj", -1, 0, 0},            // generation not a number
      {"5 0x obj", -1, 0, 0},
      {"a 0 obj", -1, 0, 0},            // no number before the generation
      {"  0 obj", -1, 0, 0},            // white-space down to index 0
      {"0 obj", -1, 0, 0},              // generation would start at index 0
      {"50 obj", -1, 0, 0},
      {" obj", -1, 0, 0},
      {"obj", -1, 0, 0},                // position 0
      {"xobj", -1, 0, 0},               // position 1
      {"9223372036854775807 0 obj", 0, INT64_MAX, 0},
      {"9223372036854775808 0 obj", -1, 0, 0},  // object number beyond the range
      {"1 9223372036854775808 obj", -1, 0, 0},  // generation beyond the range
      {"1 99999999999999999999 obj", -1, 0, 0},
  };
  for (const auto &c : cases) {
    std::int64_t num = -77, gen = -88;
    std::int64_t pos = static_cast<std::int64_t>(c.text.size()) - 3;
    EXPECT_EQ(parse_obj_head(bytes(c.text), pos, &num, &gen), c.want) << c.text;
    if (c.want >= 0) {
      EXPECT_EQ(num, c.num) << c.text;
      EXPECT_EQ(gen, c.gen) << c.text;
    } else {
      // Outputs are written only on success.
      EXPECT_EQ(num, -77) << c.text;
      EXPECT_EQ(gen, -88) << c.text;
    }
  }
}

TEST(ParseObjHead, ShortPositions) {
  std::string text = "1 0 obj";
  std::int64_t num = -1, gen = -1;
  EXPECT_EQ(parse_obj_head(bytes(text), 1, &num, &gen), -1);
  EXPECT_EQ(parse_obj_head(bytes(text), 0, &num, &gen), -1);
  EXPECT_EQ(num, -1);
}
