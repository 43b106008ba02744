// Renumbering of indirect references.
//
// An indirect reference (ISO 32000-1, 7.3.10) is an object number, a
// generation number and the keyword R, separated by white-space. The text is
// walked once; literal strings, hex strings and comments are skipped whole,
// since digits inside them are data. Everything between two references is
// copied in one piece.
#include "write/rewrite_references.h"

#include <charconv>
#include <cstring>

#include "lex/byte_skip.h"
#include "lex/char_class.h"

namespace quire {

namespace {

// The walk stops at the bytes of stop_class::syntax: "%", "(", "<" and the
// digits. Everything else is copied as it stands; ">" needs no look, since
// ">>" and a single ">" are both copied unchanged.

// 'read_digits()' - the value of the digit run at pos and the position after
// it; false when the value leaves the signed 64-bit range (the run is then no
// number that can be rewritten).
bool read_digits(const unsigned char *t, std::int64_t len, std::int64_t pos, std::int64_t *value,
                 std::int64_t *end) {
  std::int64_t v = 0;
  const std::int64_t start = pos;
  while (pos < len && is_digit(t[pos])) {
    v = v * 10 + (t[pos] - '0');
    ++pos;
    // Eighteen digits always fit; from the nineteenth on every digit is
    // checked.
    if (pos - start == 18) break;
  }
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

// 'append_reference()' - the n bytes at text, then the reference "a g R"
// renumbered ("map[a] 0 R") or, without a new number, as "null".
void append_reference(byte_buf &out, const unsigned char *text, std::int64_t n, std::int64_t a,
                      std::int64_t g, const std::int32_t *map, std::int64_t max_old) {
  // Two numbers of at most 19 digits, two blanks and R.
  constexpr std::uint64_t most = 2 * 19 + 3;
  if (!out.data) buf_init(out);
  const std::uint64_t need = out.len + static_cast<std::uint64_t>(n) + most + 1;
  if (need > out.cap) buf_grow(out, need);
  char *p = reinterpret_cast<char *>(out.data.get()) + out.len;
  if (n > 0) {
    std::memcpy(p, text, static_cast<std::size_t>(n));
    p += n;
  }
  if (a >= 1 && a <= max_old && map[a] >= 1) {
    p = std::to_chars(p, p + 19, map[a]).ptr;
    std::memcpy(p, " 0 R", 4);
    p += 4;
  } else {
    // The output holds no object of that number: the reference means null
    // (ISO 32000-1, 7.3.10), and written as it stood it would name whatever
    // object now carries the number.
    (void)g;
    std::memcpy(p, "null", 4);
    p += 4;
  }
  *p = 0;
  out.len = static_cast<std::uint64_t>(p - reinterpret_cast<char *>(out.data.get()));
}

}  // namespace

void append_decimal(byte_buf &out, std::int64_t v) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, v);
  buf_bytes(out, digits, static_cast<std::uint64_t>(r.ptr - digits));
}

// The text is copied in the pieces between the references it holds: copied
// is where the next piece starts, and a piece goes out when a reference is
// found or the text ends.
void rewrite_references_into(byte_buf &out, const unsigned char *t, std::int64_t len,
                             const std::int32_t *map, std::int64_t max_old) {
  if (len <= 0 || !t) return;
  std::int64_t copied = 0;
  std::int64_t i = 0;
  while (i < len) {
    i = skip_to_stop<stop_class::syntax>(t, i, len);
    if (i >= len) break;

    const unsigned char c = t[i];
    if (c == '%') {
      // A comment runs to the end of its line; the line end itself is an
      // ordinary byte.
      while (i < len && t[i] != '\r' && t[i] != '\n') ++i;
    } else if (c == '(') {
      i = literal_string_end(t, len, i);
    } else if (c == '<') {
      if (i + 1 < len && t[i + 1] == '<') {
        i += 2;
      } else {
        // A hex string, up to and including its ">".
        ++i;
        while (i < len && t[i] != '>') ++i;
        if (i < len) ++i;
      }
    } else {
      // A digit: "a g R" is a reference when both integers are followed, after
      // optional white-space, by R that no letter or digit continues (RG, the
      // colour operator, is no R). When g is not followed by R, g is looked at
      // again as the a of a reference of its own.
      std::int64_t a = 0, i1 = 0;
      bool a_ok = read_digits(t, len, i, &a, &i1);
      for (;;) {
        const std::int64_t p = skip_ws(t, len, i1);
        if (p >= len || !is_digit(t[p])) {
          i = i1;
          break;
        }
        std::int64_t g = 0, i2 = 0;
        const bool g_ok = read_digits(t, len, p, &g, &i2);
        const std::int64_t r = skip_ws(t, len, i2);
        if (a_ok && g_ok && r < len && t[r] == 'R' && !(r + 1 < len && is_word_char(t[r + 1]))) {
          // The bytes from i through R are a reference: the text before it,
          // then the reference, written in place.
          append_reference(out, t + copied, i - copied, a, g, map, max_old);
          i = copied = r + 1;
          break;
        }
        i = p;
        a = g;
        a_ok = g_ok;
        i1 = i2;
      }
    }
  }
  buf_bytes(out, t + copied, static_cast<std::uint64_t>(len - copied));
}

byte_buf rewrite_references(const unsigned char *text, std::int64_t len, const std::int32_t *map,
                            std::int64_t max_old) {
  byte_buf out;
  buf_init_exact(out, len > 0 ? static_cast<std::uint64_t>(len) : 0);
  rewrite_references_into(out, text, len, map, max_old);
  return out;
}

}  // namespace quire
