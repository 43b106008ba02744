// The character classes of the lexical layer. Bytes 0x80 to 0xFF belong to
// none of the first five; each scanner uses exactly the class named for it.
// The delimiters and regular characters are those of the value grammar
// (ISO 32000-1, 7.2.2).
#pragma once

#include <cstdint>

namespace quire {

namespace char_class_detail {

// The classes of the scanners' inner loops, one table lookup each.
enum : std::uint8_t { pdf_ws = 1, delimiter = 2 };

struct class_table {
  std::uint8_t of[256] = {};
  constexpr class_table() {
    constexpr unsigned char white[] = {0x00, 0x09, 0x0A, 0x0C, 0x0D, 0x20};
    constexpr unsigned char delimiters[] = {'(', ')', '<', '>', '[', ']', '{', '}', '/', '%'};
    for (unsigned char c : white) of[c] |= pdf_ws;
    for (unsigned char c : delimiters) of[c] |= delimiter;
  }
};
inline constexpr class_table classes{};

}  // namespace char_class_detail

// PDF white-space: NUL, HT, LF, FF, CR, SP (not VT).
constexpr bool is_pdf_ws(unsigned char c) { return char_class_detail::classes.of[c] & char_class_detail::pdf_ws; }

// Standard white-space of the C locale: HT, LF, VT, FF, CR, SP (not NUL).
// Used for object headers only.
constexpr bool is_std_ws(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

constexpr bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// 'hex_value()' - 0 to 15 for a hex digit (either case).
constexpr int hex_value(unsigned char c) {
  return is_digit(c) ? c - '0' : (c | 0x20) - 'a' + 10;
}

// Letter or digit: what blocks a keyword boundary.
constexpr bool is_word_char(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What makes a key name go on: a word character, "+", "-" or "_".
constexpr bool continues_name(unsigned char c) {
  return is_word_char(c) || c == '+' || c == '-' || c == '_';
}

// The delimiters ( ) < > [ ] { } / %.
constexpr bool is_delimiter(unsigned char c) {
  return char_class_detail::classes.of[c] & char_class_detail::delimiter;
}

// A regular character: neither PDF white-space nor a delimiter. Names,
// numbers and keywords are runs of them.
constexpr bool is_regular(unsigned char c) { return char_class_detail::classes.of[c] == 0; }

// 'class_run_end()' - the first position at or after i, below len, whose
// byte is not of the class, or len: the end of a run of white-space, digits
// or regular characters.
template <bool (*in_class)(unsigned char)>
inline std::int64_t class_run_end(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len && in_class(t[i])) ++i;
  return i;
}

}  // namespace quire
