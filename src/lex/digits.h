// Runs of decimal digits and their values: the unsigned integers of object
// headers, references and numbers. Inline: the reference scanners read one
// at every digit of an object's text.
#pragma once

#include <cstdint>
#include <limits>

#include "lex/char_class.h"

namespace quire {

// 'digits_end()' - the first position at or after i that is not a digit, or len.
inline std::int64_t digits_end(const unsigned char *t, std::int64_t len, std::int64_t i) {
  return class_run_end<is_digit>(t, len, i);
}

// 'digits_value()' - the value of the digits [from, to), or -1 when it
// leaves the signed 64-bit range. Leading zeros count for nothing.
inline std::int64_t digits_value(const unsigned char *t, std::int64_t from, std::int64_t to) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  std::int64_t i = from;
  // Eighteen digits always fit; from the nineteenth on every digit is checked.
  for (const std::int64_t safe = to - from > 18 ? from + 18 : to; i < safe; ++i)
    v = v * 10 + (t[i] - '0');
  for (; i < to; ++i) {
    const int d = t[i] - '0';
    if (v > (max - d) / 10) return -1;
    v = v * 10 + d;
  }
  return v;
}

// 'read_digits()' - the unsigned decimal number whose first digit is at pos:
// the position after its digits, with *value set; -1 (and *value untouched)
// when pos holds no digit or the value leaves the signed 64-bit range.
inline std::int64_t read_digits(const unsigned char *t, std::int64_t len, std::int64_t pos,
                                std::int64_t *value) {
  if (pos < 0 || pos >= len || !is_digit(t[pos])) return -1;
  const std::int64_t end = digits_end(t, len, pos);
  const std::int64_t v = digits_value(t, pos, end);
  if (v < 0) return -1;
  *value = v;
  return end;
}

}  // namespace quire
