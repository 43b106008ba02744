// Decoding the names of a text in one pass: strings and comments are
// stepped over whole, so that a "#" inside them is left alone.
#include "lex/decoded_names.h"

#include <cstring>

#include "lex/char_class.h"
#include "lex/name_token.h"
#include "lex/string_end.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// Which escapes a copy decodes.
using byte_class = bool (*)(unsigned char);

// 'append_name()' - the name whose "/" is at pos, up to end, onto out, with
// its escapes of the bytes of the class decoded.
void append_name(const unsigned char *t, std::int64_t pos, std::int64_t end, byte_class decoded, std::string &out) {
  out += '/';
  for (std::int64_t i = pos + 1; i < end;) {
    if (t[i] == '#' && i + 2 < end && is_hex_digit(t[i + 1]) && is_hex_digit(t[i + 2])) {
      const unsigned char c = static_cast<unsigned char>(hex_value(t[i + 1]) * 16 + hex_value(t[i + 2]));
      if (decoded(c)) {
        out += static_cast<char>(c);
        i += 3;
        continue;
      }
    }
    out += static_cast<char>(t[i++]);
  }
}

// 'names_decoded()' - the copy with the names' escapes of the class decoded.
std::string names_decoded(const unsigned char *t, std::int64_t len, byte_class decoded) {
  std::string out;
  out.reserve(static_cast<std::size_t>(len));
  std::int64_t i = 0;
  while (i < len) {
    // Everything up to the next byte that can begin a string, a comment or
    // a name goes in one piece.
    std::int64_t j = i;
    while (j < len && t[j] != '(' && t[j] != '<' && t[j] != '%' && t[j] != '/') ++j;
    out.append(reinterpret_cast<const char *>(t + i), static_cast<std::size_t>(j - i));
    if (j >= len) break;

    std::int64_t end;
    switch (t[j]) {
      case '(':
        end = literal_string_end(t, len, j);
        break;
      case '<':
        end = j + 1 < len && t[j + 1] == '<' ? j + 2 : hex_string_read_end(t, len, j);
        break;
      case '%':
        end = comment_end(t, len, j);
        break;
      default:
        end = name_end(t, len, j);
        append_name(t, j, end, decoded, out);
        i = end;
        continue;
    }
    if (end < 0) end = len;  // open up to the end: the rest is inside it
    out.append(reinterpret_cast<const char *>(t + j), static_cast<std::size_t>(end - j));
    i = end;
  }
  return out;
}

}  // namespace

std::string decode_names(const unsigned char *t, std::int64_t len) { return names_decoded(t, len, is_regular); }

std::string spell_out_names(const unsigned char *t, std::int64_t len) {
  return names_decoded(t, len, is_word_char);
}

decoded_text::decoded_text(const unsigned char *t, std::int64_t len)
    : data_(t), len_(len) {
  if (len <= 0 || !t || !std::memchr(t, '#', static_cast<std::size_t>(len))) return;
  copy_ = decode_names(t, len);
  data_ = reinterpret_cast<const unsigned char *>(copy_.data());
  len_ = static_cast<std::int64_t>(copy_.size());
}

}  // namespace quire
