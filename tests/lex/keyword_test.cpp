#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex/scan.h"
#include "text_bytes.h"

using namespace quire;

using quire_test::bytes;
using quire_test::len;

struct kw_at_case {
  std::string text;
  std::int64_t pos;
  std::int64_t n;  // -1: the whole text
  const char *kw;
  int want;
};

TEST(KwAt, BoundaryRules) {
  const std::vector<kw_at_case> cases = {
      {"obj", 0, -1, "obj", 1},           // at 0: nothing before to look at; ends at n
      {"obj", -1, -1, "obj", 0},          // negative position
      {"1 0 obj\n", 4, -1, "obj", 1},
      {"1 0 obj<<", 4, -1, "obj", 1},     // "<<" directly after
      {"1 0 obj/A", 4, -1, "obj", 1},     // "/" directly after
      {"_obj", 1, -1, "obj", 1},          // underscore before does not block
      {"obj_", 0, -1, "obj", 1},          // nor after
      {"objx", 0, -1, "obj", 0},          // letter after
      {"obj7", 0, -1, "obj", 0},          // digit after
      {"endobj", 3, -1, "obj", 0},        // letter before: the tail of endobj
      {"7obj", 1, -1, "obj", 0},          // digit before
      {"\x80obj\xff", 1, -1, "obj", 1},   // high bytes are no word characters
      {"objx", 0, 3, "obj", 1},           // the keyword ends at n: no look after it
      {"ob", 0, -1, "obj", 0},            // does not fit
      {"1 0 obj", 5, -1, "obj", 0},       // runs past n
      {"xendobj", 1, -1, "endobj", 0},    // before is read even at a range's start
      {"1 0 OBJ", 4, -1, "obj", 0},       // case matters
  };
  for (const auto &c : cases) {
    std::int64_t n = c.n < 0 ? len(c.text) : c.n;
    EXPECT_EQ(kw_at(bytes(c.text), c.pos, n, c.kw), c.want) << c.text << " @" << c.pos;
  }
}

struct find_kw_case {
  std::string text;
  std::int64_t start;
  const char *kw;
  std::int64_t want;
};

TEST(FindKw, FirstWholeWord) {
  const std::vector<find_kw_case> cases = {
      {"endstream stream", 0, "stream", 10},  // the separate word, not the tail
      {"xstream stream", -5, "stream", 8},    // negative start searches from 0
      {"astream", 1, "stream", -1},           // match at start rejected (letter before)
      {"astream stream", 1, "stream", 8},     // ... and the search goes on
      {"trailer", 0, "trailer", 0},
      {"trailer<<", 0, "trailer", 0},
      {"trailers trailer_", 0, "trailer", 9},
      {"startxref\n123", 0, "startxref", 0},
      {"endobj", 1, "endobj", -1},
      {"endob", 0, "endobj", -1},
      {"", 0, "obj", -1},
      {"stream", 7, "stream", -1},            // start past n
      {"sssstream1 stream", 0, "stream", 11},
  };
  for (const auto &c : cases)
    EXPECT_EQ(find_kw(bytes(c.text), len(c.text), c.start, c.kw), c.want)
        << c.text << " from " << c.start;
}

TEST(FindKw, NeverReadsPastN) {
  // The bytes beyond n would complete a match; they must not be seen.
  std::string text = "1 0 obj endstr|eam";
  EXPECT_EQ(find_kw(bytes(text), 14, 0, "endstream"), -1);
  std::string exact = "xx endstream";
  EXPECT_EQ(find_kw(bytes(exact), len(exact), 0, "endstream"), 3);
  EXPECT_EQ(find_kw(bytes(exact), len(exact) - 1, 0, "endstream"), -1);
}

TEST(FindKw, AgreesWithKwAtEverywhere) {
  // A mix of near misses; find_kw must give the first position kw_at accepts.
  std::string text = "endobjobj obj_ 0obj\nobj1 (obj) xobj objobj obj";
  for (std::int64_t start = -1; start <= len(text); ++start) {
    std::int64_t want = -1;
    for (std::int64_t i = start < 0 ? 0 : start; i < len(text); ++i)
      if (kw_at(bytes(text), i, len(text), "obj")) {
        want = i;
        break;
      }
    EXPECT_EQ(find_kw(bytes(text), len(text), start, "obj"), want) << start;
  }
}
