/*
 * Checks the splitting of a dictionary's text into key and value ranges, and the search for the
 * end of a single value. The first tests cut the ranges found back out of the text and compare the
 * result with a string written by hand, so positions and lengths are checked together. The later
 * ones compare end positions: a few against fixed numbers, the rest by holding value_end against
 * the recursive value_end_nested on handwritten, deeply nested and random texts. No state is
 * shared between the tests.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lex/dict_entries.h"

using namespace quire;

namespace {

// The pointer is borrowed from s and holds only while that string lives unchanged. A temporary
// will do within a single expression, as in the depth checks below.
const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// "key=value|key=value..." of a split, or "fail".
std::string split(const std::string &text) {
  std::vector<dict_entry> entries;
  if (!split_dict_entries(bytes(text), static_cast<std::int64_t>(text.size()), entries)) {
    // A refusal must also drop the entries read before the fault, so a caller never sees half a
    // dictionary.
    EXPECT_TRUE(entries.empty());
    return "fail";
  }
  std::string s;
  for (const auto &e : entries) {
    if (!s.empty()) s += '|';
    // Positions count from the start of the text, not from its "<<", so a leading comment needs no
    // correction here. An empty dictionary gives "", which stays distinct from "fail".
    s += text.substr(e.key_pos, e.key_len) + "=" + text.substr(e.value_pos, e.value_len);
  }
  return s;
}

}  // namespace

// Values come back as raw bytes: "12\n0\tR" keeps its line feed and tab. A comment inside an array
// stays in the value and its "]" closes nothing, while one between entries belongs to neither.
TEST(DictEntries, ValueKinds) {
  struct row {
    const char *text, *entries;
  } rows[] = {
      {"<< /Type /Catalog /Pages 2 0 R >>", "/Type=/Catalog|/Pages=2 0 R"},
      {"<</A 1/B -2.5/C .5/D +3>>", "/A=1|/B=-2.5|/C=.5|/D=+3"},
      {"<< /R 12\n0\tR /N 12 >>", "/R=12\n0\tR|/N=12"},
      {"<< /S (a (nested) \\) string) /H <48 65 6c> >>",
       "/S=(a (nested) \\) string)|/H=<48 65 6c>"},
      {"<< /A [1 [2 3] << /X 4 0 R >> (s) /N] /D << /E << /F null >> >> >>",
       "/A=[1 [2 3] << /X 4 0 R >> (s) /N]|/D=<< /E << /F null >> >>"},
      {"<< /T true /F false /Z null >>", "/T=true|/F=false|/Z=null"},
      {"<< /A [1 % a comment ] inside\n 2] % after\n /B 3 >>",
       "/A=[1 % a comment ] inside\n 2]|/B=3"},
      {"  % lead\n<< /K /V /K /W >> trailing words", "/K=/V|/K=/W"},  // duplicates kept
      {"<<>>", ""},
      {"<< /Empty/ >>", "/Empty=/"},
  };
  for (const auto &r : rows) EXPECT_EQ(split(r.text), r.entries) << r.text;
}

TEST(DictEntries, RefusesWhatCannotBeRead) {
  const char *rows[] = {
      "",
      "[1 2]",
      "<< /A 1",                 // not closed
      "<< /A >>",                // a key without a value
      "<< 1 2 >>",               // a value where a key belongs
      "<< /A bogus >>",          // a word that is no value
      "<< /A (open >>",          // string runs off the end
      "<< /A <4x> >>",           // a hex string with a non-hex byte
      "<< /A [1 2 >>",           // array not closed
      "<< /A 1 0 R0 >>",
      "<< /A { } >>",
      "<< /A 1 > >>",
  };
  for (const char *t : rows) EXPECT_EQ(split(t), "fail") << t;
}

TEST(DictEntries, DeepNestingIsRefusedNotOverflowed) {
  std::string deep = "<< /A ";
  // The call has to return at all: one stack frame for each of 100000 brackets could exhaust the
  // stack.
  for (int i = 0; i < 100000; ++i) deep += '[';
  deep += " >>";
  EXPECT_EQ(split(deep), "fail");
  std::string ok = "<< /A [[[[1]]]] >>";
  EXPECT_EQ(split(ok), "/A=[[[[1]]]]");
}

// The end is one past the value's last byte: 13 for the thirteen bytes of "[0 0 612 792]". In "7 0
// RG" the letter after R rules out a reference, so the value is the 7 alone and ends at 1. Where
// no value starts, the result is -1.
TEST(DictEntries, ValueEnd) {
  struct row {
    const char *text;
    std::int64_t end;
  } rows[] = {
      {"[0 0 612 792] /X", 13}, {"90 >>", 2}, {"7 0 R >>", 5}, {"7 0 RG", 1},
      {"/Name/Next", 5},        {"12 0 >>", 2},        {"", -1},     {")", -1},
  };
  for (const auto &r : rows) {
    std::string t = r.text;
    EXPECT_EQ(value_end(bytes(t), static_cast<std::int64_t>(t.size()), 0), r.end) << t;
  }
}

// value_end reads in one loop what value_end_nested reads by recursion: the
// two must agree at every start and every cut of texts that try each turn of
// the grammar, and of random texts made of its bytes.
std::int64_t agreed_end(const std::string &t, std::int64_t len, std::int64_t pos) {
  const std::int64_t fast = value_end(bytes(t), len, pos);
  const std::int64_t nested = value_end_nested(bytes(t), len, pos);
  EXPECT_EQ(fast, nested) << "at " << pos << " of " << len << " in: " << t.substr(0, len);
  return fast;
}

void expect_agreement_everywhere(const std::string &t) {
  const auto n = static_cast<std::int64_t>(t.size());
  // Starts run from -1, before the text, to the cut itself, where nothing is left to read. The
  // calls grow with the square of the length: four bytes already take 2+3+4+5+6 = 20, so texts
  // given here should be short.
  for (std::int64_t cut = 0; cut <= n; ++cut)
    for (std::int64_t pos = -1; pos <= cut; ++pos) agreed_end(t, cut, pos);
}

std::string nest(const std::string &open, const std::string &inner, const std::string &close, int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += open;
  s += inner;
  for (int i = 0; i < levels; ++i) s += close;
  return s;
}

TEST(DictEntries, OneLoopValueEndAgreesWithNested) {
  const char *texts[] = {
      "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>",
      "[1 2 3 0 R 4 5 R 6 7 8 R 9]",
      "[1 2 3 4 5 6 0 R 7 8]",
      "[1 2\t0\nR 3 0 RR 3 0 R/X 3 0 R(s)]",
      "[12 0R 1 2 R 1 -2 R 1 2.0 R 1 2a R]",
      "[0 1true 2 3null 4 5R 6 7.8]",
      "[1.5 -3 +4 .5 5. - + . -. 1.2.3 1-2 --1]",
      "[+true 1.5x 1e5 .5. +-1 -.5 -0. 7.null 8true]",
      "[true false null truex nul fals e]",
      "<< /A (a (nested \\) (deeper)) string\\\\) /B (\\() /C (unclosed >>",
      "(a\\",
      "<< /H <48 65\n6c> /G <> /X <4g> /Y <48 >>",
      "<</A<</B<</C[<</D 1>>]>>>>/E[[]]>>",
      "<< /A 1 % a comment >> with ]\n /B [2 % ] \r 3] >>",
      "[% only a comment\n]",
      "<< % no close",
      "<< /A >>",
      "<< /A 1 > >>",
      "<< 1 2 >>",
      "<</A/B/C/D>>",
      "<< / >>",
      "<< // 1 >>",
      "<< /A 1 /B >>",
      "[ ] ) } { < > ] >> ",
      "[1 [2 [3] 4] 5",
      "7 0 R",
      "7 0 R0",
      "12 0",
      "12 0 ",
      "0 0 R\x80",
      "[\x80 1]",
      "<< /A\x00 1 /B\x0c[2\x00] >>",
  };
  for (const char *text : texts) expect_agreement_everywhere(text);

  // The deepest level a value may stand at, and one more; arrays and
  // dictionaries mixed, empty at the bottom or holding a value.
  for (int levels : {99, 100, 101, 102}) {
    for (const char *inner : {"", "1", "[]", "<<>>"}) {
      const std::string arrays = nest("[", inner, "]", levels);
      agreed_end(arrays, static_cast<std::int64_t>(arrays.size()), 0);
      // A key needs a value, so the empty inner text becomes "0" here and "[]" in the mixed case.
      const std::string dicts = nest("<</K ", inner[0] ? inner : "0", ">>", levels);
      agreed_end(dicts, static_cast<std::int64_t>(dicts.size()), 0);
      // Each repeat opens two containers, hence the halving: 99 gives 49 repeats and 98 levels,
      // 102 gives 51 and 102. The added space leaves a byte after the outermost close.
      const std::string mixed = nest("[<</K ", inner[0] ? inner : "[]", ">>]", levels / 2) + " ";
      agreed_end(mixed, static_cast<std::int64_t>(mixed.size()), 0);
    }
  }
  // Agreement alone would pass if both readers had the same wrong limit, so these lines pin it. A
  // value may stand inside at most 100 containers: the innermost of 101 empty arrays has 100
  // around it and is read, but a 1 inside it would have 101 and is refused.
  EXPECT_GT(value_end(bytes(nest("[", "", "]", 101)), 202, 0), 0);
  EXPECT_EQ(value_end(bytes(nest("[", "1", "]", 101)), 203, 0), -1);
  EXPECT_EQ(value_end(bytes(nest("[", "", "]", 102)), 204, 0), -1);

  // Random texts of the grammar's bytes and tokens.
  const char *pieces[] = {"<<", ">>", "<", ">", "[", "]", "(", ")", "\\", "/", "/K", "%", "\n", " ",
                          "\r", "0", "12", "R", " R", "3 0 R", ".", "-", "+", "true", "null", "a", "4f"};
  // The fixed seed and the plain remainder give the same texts on every run, so a failure can be
  // repeated.
  std::mt19937 rng(1951);
  for (int round = 0; round < 3000; ++round) {
    std::string t;
    const int n = static_cast<int>(rng() % 24);
    // Pieces are joined without separators, so they also form new tokens: "<" twice makes "<<",
    // and "3 0 R" before "R" makes a broken reference.
    for (int i = 0; i < n; ++i) t += pieces[rng() % std::size(pieces)];
    const auto len = static_cast<std::int64_t>(t.size());
    for (std::int64_t pos = 0; pos < len; ++pos) agreed_end(t, len, pos);
  }
}
