// Renumbering of indirect references.
//
// An indirect reference (ISO 32000-1, 7.3.10) is an object number, a
// generation number and the keyword R, separated by white-space. The text is
// walked once; literal strings, hex strings and comments are skipped whole,
// since digits inside them are data. Runs of bytes that can hold no reference
// are copied in one piece.
#include "write/rewrite_references.h"

#include <charconv>

#include "lex/char_class.h"

namespace quire {

namespace {

// Bytes at which the walk has to stop and look; everything else is copied as
// it stands. ">" needs no look: ">>" and a single ">" are both copied unchanged.
constexpr bool needs_look(unsigned char c) {
  return c == '%' || c == '(' || c == '<' || is_digit(c);
}

// 'read_digits()' - the value of the digit run at pos and the position after
// it; false when the value leaves the signed 64-bit range (the run is then no
// number that can be rewritten).
bool read_digits(const unsigned char *t, std::int64_t len, std::int64_t pos, std::int64_t *value,
                 std::int64_t *end) {
  std::int64_t v = 0;
  bool ok = true;
  while (pos < len && is_digit(t[pos])) {
    int d = t[pos] - '0';
    if (v > (INT64_MAX - d) / 10) ok = false;
    if (ok) v = v * 10 + d;
    ++pos;
  }
  *value = v;
  *end = pos;
  return ok;
}

std::int64_t skip_ws(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  while (pos < len && is_pdf_ws(t[pos])) ++pos;
  return pos;
}

// 'literal_string_end()' - position just past the literal string that opens
// at pos: parentheses nest, and a backslash takes the byte after it along.
std::int64_t literal_string_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  std::int64_t depth = 1;
  std::int64_t j = pos + 1;
  while (j < len) {
    unsigned char c = t[j];
    if (c == '\\') {
      j += 2;
      continue;
    }
    ++j;
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      break;
    }
  }
  return j < len ? j : len;
}

}  // namespace

void append_decimal(byte_buf &out, std::int64_t v) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, v);
  buf_bytes(out, digits, static_cast<std::uint64_t>(r.ptr - digits));
}

void rewrite_references_into(byte_buf &out, const unsigned char *t, std::int64_t len,
                             const std::int32_t *map, std::int64_t max_old) {
  if (len <= 0 || !t) return;
  std::int64_t i = 0;
  while (i < len) {
    // A run of bytes that need no look goes out in one piece.
    std::int64_t run = i;
    while (run < len && !needs_look(t[run])) ++run;
    if (run > i) {
      buf_bytes(out, t + i, static_cast<std::uint64_t>(run - i));
      i = run;
      if (i >= len) break;
    }

    const unsigned char c = t[i];
    std::int64_t end = i + 1;
    if (c == '%') {
      // A comment runs to the end of its line; the line end itself is an
      // ordinary byte.
      end = i;
      while (end < len && t[end] != '\r' && t[end] != '\n') ++end;
    } else if (c == '(') {
      end = literal_string_end(t, len, i);
    } else if (c == '<') {
      if (i + 1 < len && t[i + 1] == '<') {
        end = i + 2;
      } else {
        // A hex string, up to and including its ">".
        end = i + 1;
        while (end < len && t[end] != '>') ++end;
        if (end < len) ++end;
      }
    } else {
      // A digit: "a g R" is a reference when both integers are followed, after
      // optional white-space, by R that no letter or digit continues (RG, the
      // colour operator, is no R).
      std::int64_t a = 0, g = 0, i1 = 0, i2 = 0;
      bool a_ok = read_digits(t, len, i, &a, &i1);
      std::int64_t p = skip_ws(t, len, i1);
      bool is_ref = false;
      if (a_ok && p < len && is_digit(t[p])) {
        bool g_ok = read_digits(t, len, p, &g, &i2);
        std::int64_t r = skip_ws(t, len, i2);
        is_ref = g_ok && r < len && t[r] == 'R' && !(r + 1 < len && is_word_char(t[r + 1]));
        if (is_ref) end = r + 1;
      }
      if (!is_ref) {
        // The digits of a alone; g (if any) is looked at again as the start of
        // a reference of its own.
        buf_bytes(out, t + i, static_cast<std::uint64_t>(i1 - i));
        i = i1;
        continue;
      }
      if (a >= 1 && a <= max_old && map[a] >= 1) {
        append_decimal(out, map[a]);
        buf_bytes(out, " 0 R", 4);
      } else {
        append_decimal(out, a);
        buf_byte(out, ' ');
        append_decimal(out, g);
        buf_bytes(out, " R", 2);
      }
      i = end;
      continue;
    }
    buf_bytes(out, t + i, static_cast<std::uint64_t>(end - i));
    i = end;
  }
}

byte_buf rewrite_references(const unsigned char *text, std::int64_t len, const std::int32_t *map,
                            std::int64_t max_old) {
  byte_buf out;
  buf_init_exact(out, len > 0 ? static_cast<std::uint64_t>(len) : 0);
  rewrite_references_into(out, text, len, map, max_old);
  return out;
}

}  // namespace quire
