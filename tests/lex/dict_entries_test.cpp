#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lex/dict_entries.h"

using namespace quire;

namespace {

const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// "key=value|key=value..." of a split, or "fail".
std::string split(const std::string &text) {
  std::vector<dict_entry> entries;
  if (!split_dict_entries(bytes(text), static_cast<std::int64_t>(text.size()), entries)) {
    EXPECT_TRUE(entries.empty());
    return "fail";
  }
  std::string s;
  for (const auto &e : entries) {
    if (!s.empty()) s += '|';
    s += text.substr(e.key_pos, e.key_len) + "=" + text.substr(e.value_pos, e.value_len);
  }
  return s;
}

}  // namespace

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
  for (int i = 0; i < 100000; ++i) deep += '[';
  deep += " >>";
  EXPECT_EQ(split(deep), "fail");
  std::string ok = "<< /A [[[[1]]]] >>";
  EXPECT_EQ(split(ok), "/A=[[[[1]]]]");
}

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
