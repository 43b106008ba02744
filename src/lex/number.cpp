// Integers in PDF text, and the integer value of a key.
#include <cstdint>
#include <cstring>

#include "lex/digits.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

// 'parse_int_at()' - read an optionally negative integer at *pos.
//
// Leading PDF white-space is skipped (VT is not PDF white-space). Only "-" is
// accepted as a sign, directly before the digits. Nothing is required of the
// byte after the digits: "1.5" reads as 1 with the position on the full stop.
// A digit run above the signed 64-bit maximum is no valid number.
std::int64_t parse_int_at(const unsigned char *data, std::int64_t len, std::int64_t *pos) {
  std::int64_t i = *pos;
  if (i < 0 || i >= len) return -1;

  i = skip_pdf_ws(data, len, i);
  if (i == len) return -1;

  // Sign.
  bool negative = false;
  if (data[i] == '-') {
    negative = true;
    if (++i == len) return -1;
  }

  // Digits, valued as they are read; a run longer than eighteen digits may
  // leave the range, and is valued again with every digit checked.
  const std::int64_t from = i;
  std::uint64_t v = 0;
  for (; i < len; ++i) {
    const unsigned digit = data[i] - static_cast<unsigned>('0');
    if (digit > 9) break;
    v = v * 10 + digit;
  }
  if (i == from) return -1;
  std::int64_t value = static_cast<std::int64_t>(v);
  if (i - from > 18 && (value = digits_value(data, from, i)) < 0) return -1;

  *pos = i;
  return negative ? -value : value;
}

// 'dict_int()' - the integer after the first /key of the text, or -1.
std::int64_t dict_int(const unsigned char *data, std::int64_t n, const char *key) {
  std::int64_t a = find_name(data, n, 0, n, key);
  if (a < 0) return -1;
  std::int64_t pos = a + 1 + static_cast<std::int64_t>(std::strlen(key));
  return parse_int_at(data, n, &pos);
}

}  // namespace quire
