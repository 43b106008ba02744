// Regular tokens (ISO 32000-1, 7.2.2): the runs of regular characters that
// make numbers, keywords and the bytes of names. A token ends at white-space
// or a delimiter.
#pragma once

#include <cstdint>
#include <cstring>

#include "lex/char_class.h"

namespace quire {

// 'regular_run_end()' - the first position at or after pos that is not a
// regular character, or len: the end of the token that starts at pos.
inline std::int64_t regular_run_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  return class_run_end<is_regular>(t, len, pos);
}

// 'token_is_at()' - whether the keyword w stands at i as a whole token: its
// bytes, and no regular character after them ("obj" in "obj<<", not in
// "objx"). Nothing before i is looked at.
inline bool token_is_at(const unsigned char *t, std::int64_t len, std::int64_t i, const char *w) {
  const auto n = static_cast<std::int64_t>(std::strlen(w));
  if (i < 0 || i > len - n || std::memcmp(t + i, w, static_cast<std::size_t>(n)) != 0) return false;
  return i + n == len || !is_regular(t[i + n]);
}

}  // namespace quire
