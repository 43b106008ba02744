// Decoding of the # escapes of a name.
#include "lex/name_token.h"

#include <cstring>

namespace quire {

// 'decode_name()' - the name's bytes with "#xx" escapes decoded.
std::string decode_name(const unsigned char *t, std::int64_t from, std::int64_t to) {
  std::string out;
  if (to <= from) return out;
  out.reserve(static_cast<std::size_t>(to - from));
  std::int64_t i = from;
  while (i < to) {
    // Plain bytes up to the next "#" go in one piece.
    const void *hash = std::memchr(t + i, '#', static_cast<std::size_t>(to - i));
    const std::int64_t h = hash ? static_cast<const unsigned char *>(hash) - t : to;
    out.append(reinterpret_cast<const char *>(t + i), static_cast<std::size_t>(h - i));
    if (h >= to) break;
    if (h + 2 < to && is_hex_digit(t[h + 1]) && is_hex_digit(t[h + 2])) {
      out += static_cast<char>(hex_value(t[h + 1]) * 16 + hex_value(t[h + 2]));
      i = h + 3;
    } else {
      out += '#';
      i = h + 1;
    }
  }
  return out;
}

}  // namespace quire
