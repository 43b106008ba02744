// Where literal strings, hex strings and comments end, and what white-space
// and comment skipping passes over.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lex/string_end.h"
#include "lex/white_space.h"
#include "text_bytes.h"

using namespace quire;
using quire_test::bytes;
using quire_test::len;
using namespace std::string_literals;

TEST(LiteralStringEnd, BalancedWithEscapes) {
  struct row {
    std::string text;
    std::int64_t end;
  } rows[] = {
      {"() x", 2},
      {"(a (b) c) x", 9},
      {"(a \\) b) x", 8},        // "\)" neither closes nor nests
      {"(a \\( b) x", 8},
      {"(a \\\\) b) x", 6},      // an escaped backslash escapes nothing more
      {"(\0)"s, 3},              // any byte inside, NUL included
      {"(a (b) c", -1},          // not closed
      {"(", -1},
      {"(\\)", -1},
      {"(\\", -1},               // the escaped byte lies beyond len
  };
  for (const row &r : rows) EXPECT_EQ(literal_string_end(bytes(r.text), len(r.text), 0), r.end) << r.text;
}

TEST(HexStringEnd, NextClosingBracket) {
  struct row {
    std::string text;
    std::int64_t end;
  } rows[] = {
      {"<> x", 2}, {"<0a 1B> x", 7}, {"<zz>", 4}, {"<0a", -1}, {"<", -1}, {"<\0>"s, 3},
  };
  for (const row &r : rows) EXPECT_EQ(hex_string_end(bytes(r.text), len(r.text), 0), r.end) << r.text;
}

// Scanners that step over strings take a hex string to its ">" only when
// nothing but hex digits and white-space stands before it: a byte that
// cannot stand in one ends it, and is read next.
TEST(HexStringReadEnd, BrokenStringsEndAtTheirFirstWrongByte) {
  struct row {
    std::string text;
    std::int64_t end;
  } rows[] = {
      {"<> x", 2}, {"<0a 1B> x", 7}, {"<0a\n\r\f\0 1B> x"s, 11},
      {"<zz>", 1},                         // broken at its first byte
      {"<Page/Contents 8 0 R>>", 1},       // what follows is read: the reference is seen
      {"<0a /K 3 0 R>", 4},
      {"<0a", 3}, {"<", 1},                // open to the end
  };
  for (const row &r : rows) EXPECT_EQ(hex_string_read_end(bytes(r.text), len(r.text), 0), r.end) << r.text;
}

TEST(WhiteSpace, SkipsAndCommentEnds) {
  struct row {
    std::string text;
    std::int64_t ws, ws_comments;
  } rows[] = {
      {"\0\t\n\f\r x"s, 6, 6},
      {"\v x", 0, 0},                      // VT is not PDF white-space
      {" % c\n x", 1, 6},
      {" % c\r% d\r\nx", 1, 10},
      {"% to the end", 0, 12},
      {"", 0, 0},
  };
  for (const row &r : rows) {
    EXPECT_EQ(skip_pdf_ws(bytes(r.text), len(r.text), 0), r.ws) << r.text;
    EXPECT_EQ(skip_ws_comments(bytes(r.text), len(r.text), 0), r.ws_comments) << r.text;
  }
  const std::string c = "% a\rb";
  EXPECT_EQ(comment_end(bytes(c), len(c), 0), 3);
  EXPECT_EQ(comment_end(bytes(c), 2, 0), 2);  // none before len
}
