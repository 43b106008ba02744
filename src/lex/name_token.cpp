// Decoding of the # escapes of a name.
#include "lex/name_token.h"

#include <cstring>

namespace quire {

namespace {

// 'name_byte_at()' - the byte that the name text at i (below to) stands for,
// with *next set past it: "#" and two hex digits give one byte, every other
// byte (a "#" without two hex digits after it included) itself.
inline unsigned char name_byte_at(const unsigned char *t, std::int64_t i, std::int64_t to,
                                  std::int64_t *next) {
  if (t[i] == '#' && i + 2 < to && is_hex_digit(t[i + 1]) && is_hex_digit(t[i + 2])) {
    *next = i + 3;
    return static_cast<unsigned char>(hex_value(t[i + 1]) * 16 + hex_value(t[i + 2]));
  }
  *next = i + 1;
  return t[i];
}

}  // namespace

// 'decode_name()' - the name's bytes with "#xx" escapes decoded.
std::string decode_name(const unsigned char *t, std::int64_t from, std::int64_t to) {
  std::string out;
  if (to <= from) return out;
  out.reserve(static_cast<std::size_t>(to - from));
  for (std::int64_t i = from; i < to;) out += static_cast<char>(name_byte_at(t, i, to, &i));
  return out;
}

// 'name_is()' - the decoded name compared with name, byte by byte.
bool name_is(const unsigned char *t, std::int64_t from, std::int64_t to, const char *name) {
  std::int64_t i = from;
  for (const char *c = name; *c; ++c) {
    if (i >= to || name_byte_at(t, i, to, &i) != static_cast<unsigned char>(*c)) return false;
  }
  return i == to;
}

}  // namespace quire
