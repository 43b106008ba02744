// The five character classes of the lexical layer. Bytes 0x80 to 0xFF belong
// to none of them. Each scanner uses exactly the class named for it.
#pragma once

namespace quire {

// PDF white-space: NUL, HT, LF, FF, CR, SP (not VT).
constexpr bool is_pdf_ws(unsigned char c) {
  return c == 0x00 || c == 0x09 || c == 0x0A || c == 0x0C || c == 0x0D || c == 0x20;
}

// Standard white-space of the C locale: HT, LF, VT, FF, CR, SP (not NUL).
// Used for object headers only.
constexpr bool is_std_ws(unsigned char c) { return c == 0x20 || (c >= 0x09 && c <= 0x0D); }

constexpr bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }

// Letter or digit: what blocks a keyword boundary.
constexpr bool is_word_char(unsigned char c) {
  return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// What makes a key name go on: a word character, "+", "-" or "_".
constexpr bool continues_name(unsigned char c) {
  return is_word_char(c) || c == '+' || c == '-' || c == '_';
}

}  // namespace quire
