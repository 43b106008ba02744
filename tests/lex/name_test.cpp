#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lex/scan.h"
#include "text_bytes.h"

using namespace quire;

using quire_test::bytes;
using quire_test::len;

struct name_case {
  std::string text;
  std::int64_t start;
  std::int64_t end;  // -1: the text's length
  const char *name;
  std::int64_t want;
};

TEST(FindName, KeyEndsWhereNameCharactersEnd) {
  const std::vector<name_case> cases = {
      {"<</Linearized 1 /L 5>>", 0, -1, "L", 16},  // not the slash of /Linearized
      {"<</Length 5>>", 0, -1, "L", -1},           // a letter follows
      {"<</L_x 5>>", 0, -1, "L", -1},              // underscore continues a name
      {"<</L+ 5>>", 0, -1, "L", -1},
      {"<</E-1>>", 0, -1, "E", -1},                // minus continues a name
      {"<</E#20>>", 0, -1, "E", 2},                // number sign does not
      {"<</L.5>>", 0, -1, "L", 2},
      {"<</L[1]>>", 0, -1, "L", 2},
      {"<</L\n5>>", 0, -1, "L", 2},
      {"<</L/X>>", 0, -1, "L", 2},
      {"<</L\x80>>", 0, -1, "L", 2},               // high byte does not continue
      {"(/L) /L", 0, -1, "L", 1},                  // strings are not skipped
      {"% /L\n", 0, -1, "L", 2},                   // nor comments
      {"<</A<</L 1>>>>", 0, -1, "L", 6},           // any depth
      {"x/L", 0, -1, "L", 1},                      // nothing required before "/"
      {"/L", 0, -1, "L", 0},                       // ends exactly at n
      {"/Lx", 0, 2, "L", 0},                       // ends exactly at end: no look after
      {"/L", 0, 1, "L", -1},                       // key must lie wholly below end
      {"/L 1 /L 2", 1, -1, "L", 5},                // starts at start
      {"/L", 0, 99, "L", 0},                       // end beyond n is n
      {"//L", 0, -1, "L", 1},
      {"", 0, -1, "L", -1},
  };
  for (const auto &c : cases) {
    std::int64_t end = c.end < 0 ? len(c.text) : c.end;
    EXPECT_EQ(find_name(bytes(c.text), len(c.text), c.start, end, c.name), c.want)
        << c.text << " /" << c.name;
  }
}

TEST(FindName, EndBeyondNIsN) {
  std::string text = "<</Root 1 0 R /Size 9>>";
  for (std::int64_t n = 0; n <= len(text); ++n)
    EXPECT_EQ(find_name(bytes(text), n, 0, 1000, "Size"), find_name(bytes(text), n, 0, n, "Size"))
        << n;
}

TEST(FindNameTop, DepthStringsAndComments) {
  const std::vector<name_case> cases = {
      {"<< /A << /Type /X >> /Type /Y >>", 0, -1, "Type", 21},  // outer key, not nested
      {"<< /A (x (/Type) \\) /Type) /Type /P >>", 0, -1, "Type", 27},  // string skipped
      {"<< /A <2F54797065> /Type /P >>", 0, -1, "Type", 19},    // hex string skipped
      {"<< % /Type /X\n/Type /P >>", 0, -1, "Type", 14},         // comment up to LF
      {"<< % /Type /X\r/Type /P >>", 0, -1, "Type", 14},         // ... or CR
      {"<< /A [ /Type ] >>", 0, -1, "Type", 8},                  // arrays not tracked
      {"<< /A (never closed /Type /P >>", 0, -1, "Type", -1},
      {"<< /A <4142 /Type /P", 0, -1, "Type", 12},               // hex broken by the "/": the key is read
      {"<< % /Type", 0, -1, "Type", -1},                         // comment to the end
      {">> >> /Type /P", 0, -1, "Type", 6},                      // depth stays at 0
      {">> >> << << /Type /P", 0, -1, "Type", -1},               // then depth 2
      {"/Type /P", 0, -1, "Type", 0},                            // depth 0 counts
      {"<< /Types 1 /Type_ 2 /Type 3 >>", 0, -1, "Type", 21},
      {"<< /A << /B 1 >> /Type /P >>", 0, -1, "Type", 17},
      {"<< /Type", 0, -1, "Type", 3},                            // ends at the limit
      {"<< /Typ", 0, -1, "Type", -1},
      {"<< /A <", 0, -1, "Type", -1},                            // "<" in the last byte
      {"<< (", 0, -1, "Type", -1},
      {"<< (a\\", 0, -1, "Type", -1},                            // escape at the limit
      {"<< (a) /Type", 0, 6, "Type", -1},                        // string ends at the limit
      {"<< /Type /P >>", 0, 0, "Type", -1},                      // empty range
      {"<< /Type /P >>", 5, 3, "Type", -1},
      {"<< /A << /Type /X >> >>", 4, -1, "Type", 9},             // depth restarts at start
      {"<< > /Type /P >>", 0, -1, "Type", 5},                    // single ">" is ordinary
  };
  for (const auto &c : cases) {
    std::int64_t end = c.end < 0 ? len(c.text) : c.end;
    EXPECT_EQ(find_name_top(bytes(c.text), len(c.text), c.start, end, c.name), c.want)
        << c.text;
  }
}

TEST(FindNameTop, StringClosingAtLastByteNotPassed) {
  // A string whose ")" is the very last byte of the range ends the search.
  std::string text = "<< /A (x)";
  EXPECT_EQ(find_name_top(bytes(text), len(text), 0, len(text), "Type"), -1);
  std::string more = "<< /A (x)/Type";
  EXPECT_EQ(find_name_top(bytes(more), len(more), 0, len(more), "Type"), 9);
}

TEST(FindNamesTop, EachNameAsAlone) {
  // One walk answers every name as find_name_top would: the first top-level
  // place of each, -1 for one that is missing or only nested, and -1 for
  // every name not found before an unclosed string ends the walk.
  const char *names[] = {"Parent", "MediaBox", "CropBox", "Rotate"};
  struct row {
    std::string text;
    std::int64_t want[4];
  } rows[] = {
      {"<< /Rotate 90 /Parent 2 0 R /MediaBox [0 0 1 1] >>", {14, 28, -1, 3}},
      {"<< /A << /Parent 1 0 R >> /Parent 3 0 R /Rotate 0 /Rotate 90 >>", {26, -1, -1, 40}},
      {"<< /CropBox [0 0 1 1] (unclosed /Parent 1 0 R", {-1, -1, 3, -1}},
      {"<< /MediaBoxes 1 /MediaBox 2 % /Parent\n>>", {-1, 17, -1, -1}},
      {"", {-1, -1, -1, -1}},
  };
  for (const row &r : rows) {
    std::int64_t found[4];
    find_names_top(bytes(r.text), len(r.text), 0, len(r.text), names, 4, found);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(found[k], r.want[k]) << r.text << " / " << names[k];
      EXPECT_EQ(found[k], find_name_top(bytes(r.text), len(r.text), 0, len(r.text), names[k]));
    }
  }
}
