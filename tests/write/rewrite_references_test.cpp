#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "analyze/collect_references.h"
#include "write/rewrite_references.h"

using namespace quire;

namespace {

std::string rewrite(const std::string &in, const std::vector<std::int32_t> &map) {
  const auto *t = reinterpret_cast<const unsigned char *>(in.data());
  const auto n = static_cast<std::int64_t>(in.size());
  byte_buf b = rewrite_references(t, n, map.data(), static_cast<std::int64_t>(map.size()) - 1);
  EXPECT_TRUE(b.data);
  EXPECT_EQ(b.data[b.len], 0);

  // The same bytes from the sites that a walk of the references found.
  std::vector<std::int64_t> refs;
  std::vector<reference_site> sites;
  collect_references(t, n, refs, in.size() + 1, -1, &sites, in.size() + 1);
  byte_buf from_sites;
  buf_init_exact(from_sites, in.size());
  rewrite_references_into(from_sites, t, n, sites.data(), sites.size(), map.data(),
                          static_cast<std::int64_t>(map.size()) - 1);
  EXPECT_EQ(from_sites.view(), b.view()) << in;
  return std::string(b.view());
}

// map[3] = 11, map[12] = 5; everything else has no new number.
std::vector<std::int32_t> example_map() {
  std::vector<std::int32_t> map(13, 0);
  map[3] = 11;
  map[12] = 5;
  return map;
}

// A plain reading of the rewriting rules, one byte at a time, to compare the
// run-copying implementation with.
bool ws(char c) { return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32; }
bool dig(char c) { return c >= '0' && c <= '9'; }
bool word(char c) { return dig(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string slow_rewrite(const std::string &t, const std::vector<std::int32_t> &map) {
  std::string o;
  std::size_t i = 0, n = t.size();
  while (i < n) {
    char c = t[i];
    if (c == '%') {
      while (i < n && t[i] != '\r' && t[i] != '\n') o += t[i++];
    } else if (c == '(') {
      o += t[i++];
      int depth = 1;
      while (i < n && depth > 0) {
        if (t[i] == '\\') {
          o += t[i++];
          if (i < n) o += t[i++];
          continue;
        }
        if (t[i] == '(') ++depth;
        if (t[i] == ')') --depth;
        o += t[i++];
      }
    } else if (c == '<' && i + 1 < n && t[i + 1] == '<') {
      o += "<<";
      i += 2;
    } else if (c == '<') {
      // A hex string: hex digits and white-space up to its ">"; a byte that
      // cannot stand in one ends it, broken, and is read as what it is.
      o += t[i++];
      while (i < n && (std::isxdigit(static_cast<unsigned char>(t[i])) || ws(t[i]))) o += t[i++];
      if (i < n && t[i] == '>') o += t[i++];
    } else if (dig(c)) {
      std::size_t j = i;
      long long a = 0, g = 0;
      while (j < n && dig(t[j])) a = a * 10 + (t[j++] - '0');
      std::size_t i1 = j;
      while (j < n && ws(t[j])) ++j;
      bool ref = false;
      if (j < n && dig(t[j])) {
        while (j < n && dig(t[j])) g = g * 10 + (t[j++] - '0');
        while (j < n && ws(t[j])) ++j;
        ref = j < n && t[j] == 'R' && !(j + 1 < n && word(t[j + 1]));
      }
      if (!ref) {
        o.append(t, i, i1 - i);
        i = i1;
        continue;
      }
      char num[64];
      if (a >= 1 && a < static_cast<long long>(map.size()) && map[a] >= 1)
        std::snprintf(num, sizeof num, "%d 0 R", map[a]);
      else
        std::snprintf(num, sizeof num, "null");
      o += num;
      i = j + 1;
    } else {
      o += t[i++];
    }
  }
  return o;
}

}  // namespace

TEST(RewriteReferences, ReferenceTable) {
  struct row {
    const char *in, *out;
  } rows[] = {
      {"3 0 R", "11 0 R"},
      {"3 5 R", "11 0 R"},  // generation 0 after rewriting
      {"12  0 \n R", "5 0 R"},
      {"12\t0\r\nR", "5 0 R"},
      {"[0 0 612 792]", "[0 0 612 792]"},
      {"1 0 0 1 0 0 cm", "1 0 0 1 0 0 cm"},
      {"12 0 RG", "12 0 RG"},
      {"12 0 R/Next and 12 0 R>>", "5 0 R/Next and 5 0 R>>"},
      {"(see 3 0 R)", "(see 3 0 R)"},
      {"(a \\) 3 0 R (3 0 R)) 3 0 R", "(a \\) 3 0 R (3 0 R)) 11 0 R"},
      {"<33> <3 0 R> 3 0 R", "<33> <3 0 R> 11 0 R"},
      {"% 3 0 R\n3 0 R", "% 3 0 R\n11 0 R"},
      {"<</A 3 0 R>>", "<</A 11 0 R>>"},
      {"5 3 0 R", "5 11 0 R"},        // the second number starts the reference
      {"/F12 0 R", "/F5 0 R"},        // no look back: the digits of a name count
      {"99 0 R 7  2 R 0 0 R", "null null null"},  // no new number: no object, null
      {"003 0 R 12 0 R", "11 0 R 5 0 R"},
      {"3 0", "3 0"},
      {"3 0 R", "11 0 R"},
      {"(unclosed 3 0 R", "(unclosed 3 0 R"},
      {"<0a1b 3 0 R", "<0a1b 3 0 R"},           // hex digits and blanks: inside the string
      {"<unclosed 3 0 R", "<unclosed 11 0 R"},  // broken at the "u": the reference is read
      {"99999999999999999999 0 R", "null"},  // numbers past 64 bits name no object
      {"3 99999999999999999999 R", "null"},  // so does a generation past them
      {"", ""},
  };
  auto map = example_map();
  for (const auto &r : rows) EXPECT_EQ(rewrite(r.in, map), r.out) << r.in;
}

TEST(RewriteReferences, BytesOutsideReferencesUnchanged) {
  // NUL bytes, high bytes and "%" signs travel unchanged, and the result
  // carries its own length.
  std::string in("\x00\xff%d%s 3 0 R\n\x80(x%n)", 19);
  std::string want("\x00\xff%d%s 3 0 R\n\x80(x%n)", 19);  // a comment to the line end
  auto map = example_map();
  EXPECT_EQ(rewrite(in, map), want);
  std::string in2("\x00\xff 3 0 R \x80", 10);
  EXPECT_EQ(rewrite(in2, map), std::string("\x00\xff 11 0 R \x80", 11));
}

TEST(RewriteReferences, MatchesPlainReading) {
  // Random texts over the bytes that matter, against the byte-at-a-time
  // reading of the same rules.
  const char alphabet[] = "0123 12R R RG%\n\r()\\<<>>[]/F1 \t";
  std::vector<std::int32_t> map(20, 0);
  for (int i = 1; i < 20; i += 2) map[i] = 100 + i;
  std::mt19937 rng(20240601);
  std::uniform_int_distribution<int> pick(0, sizeof alphabet - 2);
  std::uniform_int_distribution<int> length(0, 60);
  for (int round = 0; round < 20000; ++round) {
    std::string t;
    int n = length(rng);
    for (int k = 0; k < n; ++k) t += alphabet[pick(rng)];
    ASSERT_EQ(rewrite(t, map), slow_rewrite(t, map)) << '"' << t << '"';
  }
}

TEST(RewriteReferences, EmptyOrNegativeLength) {
  std::vector<std::int32_t> map(1, 0);
  const unsigned char text[] = "3 0 R";
  for (std::int64_t len : {0, -5}) {
    byte_buf b = rewrite_references(text, len, map.data(), 0);
    ASSERT_TRUE(b.data);
    EXPECT_EQ(b.len, 0u);
    EXPECT_EQ(b.data[0], 0);
  }
}
