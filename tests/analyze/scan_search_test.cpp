// The scans that let the analysis read the input few times, the object scan
// and the reference scan of the page attribution, against plain readings of
// their rules on random inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "analyze/collect_references.h"
#include "analyze/obj_table.h"
#include "lex/char_class.h"
#include "lex/scan.h"
#include "search/search_inputs.h"

namespace quire_test {
namespace {

// The scan's rules, read plainly with whole-input searches.
std::int64_t plain_kw(const std::string &d, std::int64_t start, const char *kw) {
  // The search runs to the end of the input with no limit, so callers compare the result with the
  // end of the object themselves. A negative result means not found.
  return quire::find_kw(bytes(d), size(d), start, kw);
}

// Only the byte after the word is tested: "endstreams" is passed over, while a word at the very
// end of the input counts. Gives -1 when there is none.
std::int64_t plain_endstream(const std::string &d, std::int64_t start) {
  for (std::size_t x = d.find("endstream", static_cast<std::size_t>(start)); x != std::string::npos;
       x = d.find("endstream", x + 1))
    if (x + 9 == d.size() || !quire::is_word_char(static_cast<unsigned char>(d[x + 9])))
      return static_cast<std::int64_t>(x);
  return -1;
}

// Whether position to lies inside a literal string, a hex string or a
// comment when the text is read from position from.
bool plain_inside(const std::string &d, std::int64_t from, std::int64_t to) {
  int level = 0;  // open literal strings
  bool hex = false, comment = false;
  for (std::int64_t i = from; i < to; ++i) {
    const char c = d[static_cast<std::size_t>(i)];
    if (comment) {
      comment = c != '\r' && c != '\n';
    } else if (hex) {
      hex = c != '>';
    } else if (level > 0) {
      // Steps over the escaped byte. c still holds the backslash, so the next line leaves level
      // alone: in "(\))" the first ")" is skipped and the second closes the string.
      if (c == '\\') ++i;
      level += c == '(' ? 1 : c == ')' ? -1 : 0;
    } else if (c == '(') {
      level = 1;
    } else if (c == '%') {
      comment = true;
    } else if (c == '<') {
      // "<<" opens a dictionary, not a hex string, so both bytes are taken together. The
      // look-ahead stops at to, as the reading does.
      if (i + 1 < to && d[static_cast<std::size_t>(i) + 1] == '<')
        ++i;
      else
        hex = true;
    }
  }
  return level > 0 || hex || comment;
}

// Positions are offsets into the input, with -1 for an absent dictionary or stream. data_start and
// data_end mean something only when stream_pos is set. endobj_pos is where the object ends, which
// can be the start of the next header instead of the keyword.
struct plain_obj {
  std::int64_t num, header_pos, dict_pos = -1, stream_pos = -1, data_start = 0, data_end = 0, endobj_pos;
  std::string text;
};

std::vector<plain_obj> plain_scan(const std::string &d) {
  std::vector<plain_obj> out;
  const std::int64_t len = size(d);
  const unsigned char *in = bytes(d);
  // The bound leaves at least one byte after the keyword. It is signed, so an input of 3 bytes
  // gives -1 and the loop does not run.
  for (std::int64_t p = 0; p <= len - 4; ++p) {
    if (!quire::kw_at(in, p, len, "obj")) continue;
    std::int64_t num = 0, gen = 0;
    const std::int64_t h = quire::parse_obj_head(in, p, &num, &gen);
    if (h < 0 || num < 1) continue;
    plain_obj o{num, h, -1, -1, 0, 0, 0, ""};
    if (p + 3 < len && quire::is_regular(in[p + 3])) continue;  // glued to a token: no keyword
    const std::int64_t b = p + 3;
    std::int64_t q = b;
    while (q < len && quire::is_pdf_ws(in[q])) ++q;
    const bool dict = q + 1 < len && in[q] == '<' && in[q + 1] == '<';
    std::int64_t e = plain_kw(d, b, "endobj");
    std::int64_t s = dict ? plain_kw(d, q, "stream") : -1;
    if (s >= 0) {
      // A stream keyword counts only if the last byte before it that is not white-space is ">" and
      // if the keyword ends no later than endobj. For "<< >>\nstream", k steps back over the line
      // end to the ">".
      std::int64_t k = s - 1;
      while (k > q && quire::is_std_ws(in[k])) --k;
      if ((e >= 0 && s + 6 > e) || k <= q || in[k] != '>') s = -1;
    }
    // The first header before the stream keyword, the endobj or the end
    // ends the object, unless it stands inside a string or a comment.
    const std::int64_t limit = s >= 0 ? s : e >= 0 ? e : len;
    std::int64_t next = -1;
    for (std::int64_t k = b; k + 3 <= limit; ++k) {
      std::int64_t n2 = 0, g2 = 0;
      if (!quire::kw_at(in, k, len, "obj")) continue;
      const std::int64_t h2 = quire::parse_obj_head(in, k, &n2, &g2);
      // Covers the negative result for no header too, since b is at least 3. Object number 0 does
      // not end an object, just as it does not start one.
      if (h2 < b || n2 < 1) continue;
      // Only the first header found is judged. If it stands inside a string or a comment, next
      // stays -1 and the search still stops, so a later header does not end the object either.
      next = plain_inside(d, b, h2) ? -1 : h2;
      break;
    }
    // The header comes before the stream keyword and the endobj, so it overrides both. In "1 0 obj
    // 5 2 0 obj ..." the first object ends at offset 10 and its text is " 5 ".
    if (next >= 0) {
      s = -1;
      e = next;
    }
    // With neither an endobj nor a following header the object has no end and is left out.
    if (e < 0) continue;
    o.endobj_pos = e;
    if (dict) o.dict_pos = q;
    if (!dict) {
      o.text = d.substr(static_cast<std::size_t>(b), static_cast<std::size_t>(e - b));
    } else if (s < 0) {
      o.text = d.substr(static_cast<std::size_t>(q), static_cast<std::size_t>(e - q));
    } else {
      o.stream_pos = s;
      std::int64_t r = s + 6;
      if (r < len) {
        std::int64_t u = r;
        while (u < len && (in[u] == ' ' || in[u] == '\t')) ++u;
        // Blanks after the keyword are dropped only when a line end follows them. In "stream
        // \r\nAB" r moves from 6 to 7, then past both line end bytes to 9, the "A".
        if (u < len && (in[u] == '\r' || in[u] == '\n')) r = u;
        r = (in[r] == '\r' && r + 1 < len && in[r + 1] == '\n') ? r + 2 : r + 1;
      }
      o.data_start = r;
      std::int64_t z = plain_endstream(d, r);
      // An endstream that is missing or runs past the end of the object is ignored, and the data
      // then reaches to that end.
      if (z < 0 || z + 9 > e) z = e;
      if (r < z) {
        // Takes off one line end, "\r\n", "\n" or "\r", so "AB\n\n" keeps its first "\n". The r <
        // z tests keep the end from moving before the start of the data.
        if (in[z - 1] == '\n') {
          --z;
          if (r < z && in[z - 1] == '\r') --z;
        } else if (in[z - 1] == '\r') {
          --z;
        }
      }
      o.data_end = z;
      o.text = d.substr(static_cast<std::size_t>(q), static_cast<std::size_t>(s - q));
    }
    out.push_back(o);
  }
  return out;
}

TEST(ScanObjects, MatchesPlainReading) {
  std::mt19937 rng(17);
  std::size_t objects = 0, streams = 0, cut = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string d = random_pdf(rng, 1 + static_cast<int>(rng() % 60));
    const std::vector<plain_obj> want = plain_scan(d);
    objects += want.size();
    for (const plain_obj &w : want) {
      streams += w.stream_pos >= 0;
      cut += d.compare(static_cast<std::size_t>(w.endobj_pos), 6, "endobj") != 0;  // ended by the next header
    }
    const quire::obj_list got = quire::scan_objects(bytes(d), size(d));
    // Must stop the test on a mismatch, because the loop below indexes got by the size of want.
    ASSERT_EQ(got.entries.size(), want.size()) << d;
    for (std::size_t k = 0; k < want.size(); ++k) {
      const quire::obj_entry &g = got.entries[k];
      const plain_obj &w = want[k];
      SCOPED_TRACE(d + " / object " + std::to_string(k));
      EXPECT_EQ(g.num, w.num);
      EXPECT_EQ(g.header_pos, w.header_pos);
      EXPECT_EQ(g.dict_pos, w.dict_pos);
      EXPECT_EQ(g.stream_pos, w.stream_pos);
      EXPECT_EQ(g.endobj_pos, w.endobj_pos);
      EXPECT_EQ(g.has_stream, w.stream_pos >= 0 ? 1 : 0);
      if (w.stream_pos >= 0) {
        EXPECT_EQ(g.data_start, w.data_start);
        EXPECT_EQ(g.data_end, w.data_end);
      }
      EXPECT_EQ(g.text ? std::string(g.text.get(), static_cast<std::size_t>(g.text_len)) : std::string(), w.text);
    }
  }
  // The inputs exercise the searches: many objects, many with streams, many
  // ended by the next object's header.
  EXPECT_GT(objects, 3000u);
  EXPECT_GT(streams, 300u);
  EXPECT_GT(cut, 300u);
}

// The reference scan read byte by byte: comments, literal strings and hex
// strings skipped, "N G R" taken once per number while room lasts.
std::vector<std::int64_t> plain_references(const std::string &d, std::size_t room) {
  std::vector<std::int64_t> list;
  const std::int64_t len = size(d);
  const unsigned char *t = bytes(d);
  auto digits_end = [&](std::int64_t i) {
    while (i < len && quire::is_digit(t[i])) ++i;
    return i;
  };
  auto skip_ws = [&](std::int64_t i) {
    while (i < len && quire::is_pdf_ws(t[i])) ++i;
    return i;
  };
  for (std::int64_t i = 0; i < len;) {
    const unsigned char c = t[i];
    if (c == '%') {
      while (i < len && t[i] != '\r' && t[i] != '\n') ++i;
      if (i >= len) break;
    } else if (c == '(') {
      // The loop below reads t[j] before it tests the bound, so a "(" in the last byte has to end
      // the scan here.
      if (i + 1 >= len) break;
      int level = 1;
      std::int64_t j = i + 1;
      bool open = false;
      for (;;) {
        if (t[j] == '\\') {
          j += 2;
        } else {
          level += t[j] == '(' ? 1 : t[j] == ')' ? -1 : 0;
          ++j;
        }
        // An escape moves j by two and can pass len, hence >=. This test comes before the level
        // test, so a string closed by the last byte also counts as open, which changes nothing as
        // no bytes follow.
        if (j >= len) {
          open = true;
          break;
        }
        if (level <= 0) break;
      }
      if (open) break;
      i = j;
    } else if (c == '<') {
      if (i + 1 >= len) break;
      if (t[i + 1] == '<') {
        i += 2;
        continue;
      }
      // A hex string: hex digits and white-space up to its ">"; a byte that
      // cannot stand in one ends it, broken, and is read next.
      std::int64_t j = i + 1;
      while (j < len && (quire::is_hex_digit(t[j]) || quire::is_pdf_ws(t[j]))) ++j;
      i = j < len && t[j] == '>' ? j + 1 : j;
    } else if (quire::is_digit(c)) {
      const std::int64_t c1 = digits_end(i);
      std::int64_t j = skip_ws(c1);
      bool ref = false;
      if (j < len && quire::is_digit(t[j])) {
        j = skip_ws(digits_end(j));
        // The "R" may follow the second number directly, but not be part of a longer word: "1 0R"
        // is a reference, "1 0 RG" is not.
        ref = j < len && t[j] == 'R' && (j + 1 >= len || !quire::is_word_char(t[j + 1]));
      }
      if (!ref) {
        // Goes back to the end of the first number, because the second may start a reference
        // itself. In "12 3 5 R" the 12 fails, and the scan then finds 3.
        i = c1;
        continue;
      }
      const std::string digits = d.substr(static_cast<std::size_t>(i), static_cast<std::size_t>(c1 - i));
      // Eighteen digits always fit in 64 bits, so stoll cannot overflow. A longer number becomes
      // -1 and is not listed, though its reference is still stepped over.
      const std::int64_t a = digits.size() > 18 ? -1 : std::stoll(digits);
      if (a >= 1 && list.size() < room && std::find(list.begin(), list.end(), a) == list.end())
        list.push_back(a);
      i = j + 1;
    } else {
      ++i;
    }
  }
  return list;
}

TEST(CollectReferences, MatchesPlainReading) {
  // The pieces are joined without separators, so new tokens arise at the seams: "12" and "1 0 R"
  // give "121 0 R". Lone brackets and backslashes leave strings open or broken.
  static const char *const piece[] = {"1 0 R", " 2 0 R", "3 5 R", "12", " ", "\n", "R", "RG", "0",
                                      "(", ")", "\\", "<", ">", "<<", ">>", "%", "/F1", "[", "]"};
  std::mt19937 rng(29);
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(piece)) - 1);
  std::size_t found = 0;
  for (int round = 0; round < 20000; ++round) {
    std::string d;
    const int n = static_cast<int>(rng() % 30);
    for (int k = 0; k < n; ++k) d += piece[pick(rng)];
    // Room for 1 to 4 numbers, so that a full list is tested as well. The comparison below covers
    // the order of the numbers too.
    const std::size_t room = 1 + rng() % 4;
    std::vector<std::int64_t> got;
    quire::collect_references(bytes(d), size(d), got, room);
    const std::vector<std::int64_t> want = plain_references(d, room);
    found += want.size();
    ASSERT_EQ(got, want) << d;
  }
  EXPECT_GT(found, 10000u);
}

}  // namespace
}  // namespace quire_test
