// The reference reading that page attribution and renumbering share: what
// read_reference takes for "N G R", and where next_reference finds the
// references of a text.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex/reference.h"
#include "text_bytes.h"

using namespace quire;
using quire_test::bytes;
using quire_test::len;
using namespace std::string_literals;

TEST(ReadReference, WhatMakesAReference) {
  struct row {
    std::string text;
    bool found;
    std::int64_t num, gen, next;  // num and gen only when found
  } rows[] = {
      {"3 0 R", true, 3, 0, 5},
      {"3 5 R", true, 3, 5, 5},
      {"12  0 \n R", true, 12, 0, 9},         // any white-space between the parts
      {"12\0" "0\0R"s, true, 12, 0, 6},       // NUL is white-space
      {"3 0R", true, 3, 0, 4},                // none needed before R
      {"007 00 R", true, 7, 0, 8},
      {"12 0 R/Next", true, 12, 0, 6},        // a delimiter may follow R
      {"12 0 R>>", true, 12, 0, 6},
      {"12 0 R_", true, 12, 0, 6},            // so may an underscore
      {"12 0 RG", false, 0, 0, 2},            // a letter continues R: no reference
      {"12 0 R1", false, 0, 0, 2},
      {"12 0 r", false, 0, 0, 2},
      {"12 0", false, 0, 0, 2},
      {"12", false, 0, 0, 2},
      {"12 -0 R", false, 0, 0, 2},
      {"12 0\v R", false, 0, 0, 2},           // VT is not white-space
      {"1 0 0 1 0 0 cm", false, 0, 0, 1},
      {"5 6 0 R", false, 0, 0, 1},            // the next number may begin one
      {"99999999999999999999 0 R", true, -1, 0, 24},  // beyond 64 bits: a reference to nothing
      {"3 99999999999999999999 R", true, -1, 0, 24},
      {"9223372036854775807 9223372036854775807 R", true, INT64_MAX, INT64_MAX, 41},
  };
  for (const row &r : rows) {
    const reference_scan s = read_reference(bytes(r.text), len(r.text), 0);
    EXPECT_EQ(s.found, r.found) << r.text;
    EXPECT_EQ(s.at, 0) << r.text;
    EXPECT_EQ(s.next, r.next) << r.text;
    if (r.found) {
      EXPECT_EQ(s.num, r.num) << r.text;
      EXPECT_EQ(s.gen, r.gen) << r.text;
    }
  }
}

// Only the first len bytes are read: a reference cut by len is none.
TEST(ReadReference, StopsAtLen) {
  const std::string t = "3 0 RG";
  EXPECT_TRUE(read_reference(bytes(t), 5, 0).found);
  EXPECT_FALSE(read_reference(bytes(t), 4, 0).found);
}

// "at:num" of every reference next_reference finds, in text order.
std::string references(const std::string &t) {
  std::string s;
  for (std::int64_t i = 0;;) {
    const reference_scan r = next_reference(bytes(t), len(t), i);
    if (!r.found) {
      EXPECT_EQ(r.next, len(t));
      return s;
    }
    if (!s.empty()) s += ' ';
    s += std::to_string(r.at) + ":" + std::to_string(r.num);
    i = r.next;
  }
}

TEST(NextReference, OutsideStringsAndComments) {
  struct row {
    std::string text, want;
  } rows[] = {
      {"<< /A 1 0 R /B [2 0 R 3 0 R] >>", "6:1 16:2 22:3"},
      {"(5 0 R) 6 0 R", "8:6"},
      {"(a\\) 5 0 R) 6 0 R", "12:6"},           // an escaped ")" does not close
      {"((5 0 R) 7 0 R) 6 0 R", "16:6"},         // parentheses nest
      {"<35 0 52> 6 0 R", "10:6"},
      {"<<6 0 R>>", "2:6"},
      {"% 5 0 R\r6 0 R", "8:6"},                 // a comment ends at CR or LF
      {"6 0 R % 5 0 R", "0:6"},
      {"5 6 0 R", "2:6"},
      {"[0 0 612 792] 4 0 R", "14:4"},
      {"/F12 0 R", "2:12"},                      // the digits of a name count
      {"1 0 R (never closed 5 0 R", "0:1"},      // an open string hides the rest
      {"1 0 R <never closed 5 0 R", "0:1 20:5"},  // a hex string broken at its first wrong byte
      {"1 0 R <0a1b /X 5 0 R", "0:1 15:5"},
      {"1 0 R <0a1b", "0:1"},
      {"1 0 R <", "0:1"},
      {"(\0) 2 0 R"s, "4:2"},                    // any byte inside a string
      {"", ""},
  };
  for (const row &r : rows) EXPECT_EQ(references(r.text), r.want) << r.text;
}
