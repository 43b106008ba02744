/*
 * Finds the strings of a PDF text in one forward walk, decodes one such span to its bytes, and
 * writes bytes out as a literal string. The walk jumps over comments and whole strings, so a "("
 * inside either opens no token. Decoding relies on spans that include both delimiters, and the
 * writer's output decodes back to the same bytes.
 */
#include "lex/string_tokens.h"

#include "lex/char_class.h"
#include "lex/string_end.h"

namespace quire {

void find_string_tokens(const unsigned char *t, std::int64_t len, std::vector<string_token> &out) {
  out.clear();
  for (std::int64_t i = 0; i < len;) {
    const unsigned char c = t[i];
    if (c == '%') {  // a comment runs to the end of its line
      while (i < len && t[i] != '\n' && t[i] != '\r') ++i;
      continue;
    }
    if (c == '(') {
      const std::int64_t end = literal_string_end(t, len, i);
      // Tokens found before an unclosed string stay in out.
      if (end < 0) return;
      out.push_back({i, end});
      i = end;
      continue;
    }
    if (c == '<') {
      if (i + 1 < len && t[i + 1] == '<') {
        // Both bytes are passed, or the second "<" would open a hex string.
        i += 2;
        continue;
      }
      const std::int64_t end = hex_string_end(t, len, i);
      if (end < 0) return;
      out.push_back({i, end});
      i = end;
      continue;
    }
    ++i;
  }
}

void string_token_bytes(const unsigned char *t, const string_token &s, std::vector<unsigned char> &out) {
  out.clear();
  const std::int64_t end = s.end - 1;  // the closing ")" or ">"
  if (t[s.begin] == '<') {
    int high = -1;
    for (std::int64_t i = s.begin + 1; i < end; ++i) {
      if (!is_hex_digit(t[i])) continue;  // white-space
      const int v = hex_value(t[i]);
      if (high < 0) {
        high = v;
      } else {
        out.push_back(static_cast<unsigned char>(high << 4 | v));
        high = -1;
      }
    }
    // An odd last digit is the high half of a byte: "<901>" gives 0x90, 0x10.
    if (high >= 0) out.push_back(static_cast<unsigned char>(high << 4));
    return;
  }
  for (std::int64_t i = s.begin + 1; i < end; ++i) {
    unsigned char c = t[i];
    if (c == '\\' && i + 1 < end) {
      c = t[++i];
      switch (c) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case 'b': out.push_back('\b'); break;
        case 'f': out.push_back('\f'); break;
        case '\r':  // a line continued: the end of line is no byte
          if (i + 1 < end && t[i + 1] == '\n') ++i;
          break;
        case '\n':
          break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            // At most three octal digits are taken; the cast below keeps the low eight bits, so
            // "\400" (256) gives 0.
            for (int k = 0; k < 2 && i + 1 < end && t[i + 1] >= '0' && t[i + 1] <= '7'; ++k) v = v * 8 + (t[++i] - '0');
            out.push_back(static_cast<unsigned char>(v));
          } else {
            // The backslash is dropped, which also covers "\(", "\)" and "\\".
            out.push_back(c);
          }
      }
      continue;
    }
    if (c == '\r') {  // CR and CR LF read as LF
      if (i + 1 < end && t[i + 1] == '\n') ++i;
      c = '\n';
    }
    out.push_back(c);
  }
}

void append_literal_string(std::vector<unsigned char> &out, const unsigned char *bytes, std::size_t n) {
  out.push_back('(');
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = bytes[i];
    if (c == '(' || c == ')' || c == '\\') {
      out.push_back('\\');
      out.push_back(c);
    } else if (c >= 0x20 && c < 0x7f) {
      out.push_back(c);
    } else {
      // Always three digits, so a digit that follows is not absorbed: LF then "7" becomes "\0127".
      // A raw CR would read back as LF.
      out.push_back('\\');
      out.push_back(static_cast<unsigned char>('0' + (c >> 6)));
      out.push_back(static_cast<unsigned char>('0' + ((c >> 3) & 7)));
      out.push_back(static_cast<unsigned char>('0' + (c & 7)));
    }
  }
  out.push_back(')');
}

}  // namespace quire
