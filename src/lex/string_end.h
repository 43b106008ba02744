// The ends of literal and hex strings (ISO 32000-1, 7.3.4).
//
// A literal string runs from "(" to the ")" that balances it: parentheses
// nest, and a backslash takes the byte after it along, so that "\)" neither
// closes nor nests. A hex string runs from "<" to the next ">". Nothing
// inside either is syntax: scanners step over strings whole. Inline, since
// they are the inner loops of the scanners that do.
#pragma once

#include <cstdint>
#include <cstring>

#include "lex/byte_skip.h"
#include "lex/char_class.h"

namespace quire {

// 'literal_string_end()' - the position just past the ")" that closes the
// literal string whose "(" is at pos, or -1 when it is not closed below len.
inline std::int64_t literal_string_end(const unsigned char *t, std::int64_t len,
                                       std::int64_t pos) {
  std::int64_t depth = 1;
  std::int64_t j = pos + 1;
  for (;;) {
    j = skip_to_stop<stop_class::literal>(t, j, len);
    if (j >= len) break;
    const unsigned char c = t[j];
    if (c == '\\') {
      j += 2;
      continue;
    }
    ++j;
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return j;
    }
  }
  return -1;
}

// 'hex_string_end()' - the position just past the first ">" after the "<" at
// pos, or -1 when there is none below len. What stands between is not
// looked at: a caller that needs hex digits checks them itself.
inline std::int64_t hex_string_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  if (pos + 1 >= len) return -1;
  const void *close = std::memchr(t + pos + 1, '>', static_cast<std::size_t>(len - pos - 1));
  return close ? static_cast<const unsigned char *>(close) - t + 1 : -1;
}

// 'hex_string_read_end()' - where a scanner that steps over strings goes on
// after the "<" of a hex string at pos: just past its ">" when only hex
// digits and white-space stand before it; at the first other byte when one
// does, since the string is broken there and readers read that byte and what
// follows as they stand (a changed byte must not hide the references up to
// the next ">"); len when the string runs to the end.
inline std::int64_t hex_string_read_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  std::int64_t j = pos + 1;
  while (j < len && (is_hex_digit(t[j]) || is_pdf_ws(t[j]))) ++j;
  return j < len && t[j] == '>' ? j + 1 : j;
}

}  // namespace quire
