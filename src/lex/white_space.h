// White-space and comments (ISO 32000-1, 7.2.2 and 7.2.3), the bytes that
// stand between tokens.
//
// These are the inner loops of every scanner that steps over object text, so
// they are inline. Positions are as everywhere in the lexical layer: signed
// 64-bit, and no byte at or beyond len is read.
#pragma once

#include <cstdint>

#include "lex/char_class.h"

namespace quire {

// 'skip_pdf_ws()' - the first position at or after i that is not PDF
// white-space (NUL, HT, LF, FF, CR, SP), or len.
inline std::int64_t skip_pdf_ws(const unsigned char *t, std::int64_t len, std::int64_t i) {
  return class_run_end<is_pdf_ws>(t, len, i);
}

// 'comment_end()' - for a comment whose "%" is at i: the position of the CR
// or LF that ends its line (the line end is not part of the comment), or len.
inline std::int64_t comment_end(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len && t[i] != '\r' && t[i] != '\n') ++i;
  return i;
}

// 'skip_ws_comments()' - the first position at or after i that is neither
// PDF white-space nor part of a comment, or len.
inline std::int64_t skip_ws_comments(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len) {
    if (is_pdf_ws(t[i])) {
      ++i;
    } else if (t[i] == '%') {
      i = comment_end(t, len, i);
    } else {
      break;
    }
  }
  return i;
}

}  // namespace quire
