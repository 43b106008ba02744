/*
 * Walks text one UTF-8 sequence at a time: utf8_length() measures the sequence at the front, and
 * the loops in is_utf8() and terminal_text() act on that length, drop that many bytes and repeat
 * until the text is empty. A length of 0 is the sign of malformed input, which ends is_utf8() but
 * costs terminal_text() just one escaped byte. base64() stands apart and takes raw bytes of any
 * value. Nothing is kept between calls.
 */
#include "name_text.h"

#include <cstdio>

namespace quire_cli {

std::size_t utf8_length(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char b = byte(0);
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
  if (b < 0x80) return 1;
  // 0x80 to 0xBF can only continue a sequence, and 0xC0 and 0xC1 could only start overlong forms
  // of ASCII, so all of them fall through to the 0 below.
  if (b >= 0xC2 && b <= 0xDF) {
    len = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    len = 3;
    if (b == 0xE0) lo = 0xA0;  // no overlong forms
    if (b == 0xED) hi = 0x9F;  // no surrogates
  } else if (b >= 0xF0 && b <= 0xF4) {
    len = 4;
    if (b == 0xF0) lo = 0x90;
    if (b == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut off by the end of s counts as malformed; this test must come before byte(1) is
  // read.
  if (s.size() < len) return 0;
  if (byte(1) < lo || byte(1) > hi) return 0;
  for (std::size_t i = 2; i < len; ++i)
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  return len;
}

bool is_utf8(std::string_view text) {
  while (!text.empty()) {
    std::size_t len = utf8_length(text);
    if (len == 0) return false;
    text.remove_prefix(len);
  }
  return true;
}

std::string terminal_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  auto hex = [&out](unsigned char c) {
    char esc[8];
    std::snprintf(esc, sizeof esc, "\\x%02x", c);
    out += esc;
  };
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t len = utf8_length(text);
    // Only one byte is consumed, so decoding picks up again at the next one: E2 82 41 gives
    // "\xe2\x82A".
    if (len == 0) {
      hex(c);
      len = 1;
    } else if (c == '\\') {
      // Doubling it keeps a literal backslash in a name distinct from the escapes written here.
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      hex(c);
    } else if (c == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0) {
      // U+0080 to U+009F, the C1 controls (CSI among them)
      hex(c);
      // The second byte exists because utf8_length() returned 2; U+009B comes out as "\xc2\x9b".
      hex(static_cast<unsigned char>(text[1]));
    } else {
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    // Without the casts to unsigned char, a byte above 0x7F could be sign-extended and spoil the
    // bits of its neighbours.
    const unsigned v = static_cast<unsigned char>(bytes[i]) << 16 | static_cast<unsigned char>(bytes[i + 1]) << 8 |
                       static_cast<unsigned char>(bytes[i + 2]);
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += digits[(v >> 6) & 63];
    out += digits[v & 63];
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    // One or two bytes are left, and the missing low bits stay zero: "M" (0x4D) gives digits 19
    // and 16, so "TQ==".
    unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
    if (rest == 2) v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
    out += digits[v >> 18];
    out += digits[(v >> 12) & 63];
    out += rest == 2 ? digits[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

}  // namespace quire_cli
