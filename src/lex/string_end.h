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

namespace quire {

// 'literal_string_end()' - the position just past the ")" that closes the
// literal string whose "(" is at pos, or -1 when it is not closed below len.
inline std::int64_t literal_string_end(const unsigned char *t, std::int64_t len,
                                       std::int64_t pos) {
  std::int64_t depth = 1;
  std::int64_t j = pos + 1;
  while (j < len) {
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

}  // namespace quire
