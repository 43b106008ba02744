// Remembering keyword search and plain byte search over the input.
#include "analyze/keyword_finder.h"

#include <cstring>

#include "lex/char_class.h"

namespace quire {

// 'make_keyword_finder()' - a finder for kw over data[0, n).
keyword_finder make_keyword_finder(const unsigned char *data, std::int64_t n, const char *kw,
                                   bool any_byte_before) {
  keyword_finder f;
  f.data = data;
  f.n = n;
  f.kw = kw;
  f.any_byte_before = any_byte_before;
  return f;
}

// 'find_bytes()' - first place in [from, to] where needle stands, or -1.
std::int64_t find_bytes(const unsigned char *data, std::int64_t n, std::int64_t from,
                        std::int64_t to, const char *needle, std::int64_t len) {
  if (from < 0) from = 0;
  if (to > n - len) to = n - len;
  if (to < from) return -1;
  const void *hit = memmem(data + from, static_cast<std::size_t>(to - from + len), needle,
                           static_cast<std::size_t>(len));
  return hit ? static_cast<const unsigned char *>(hit) - data : -1;
}

// 'next_keyword()' - first whole-word place of the keyword at or after start.
std::int64_t next_keyword(keyword_finder &f, std::int64_t start) {
  if (start < 0) start = 0;

  // The remembered search began at or before start and found nothing in
  // [from, found): its answer holds for start as well.
  if (f.from >= 0 && f.from <= start && (f.found < 0 || f.found >= start)) return f.found;

  const std::int64_t len = static_cast<std::int64_t>(std::strlen(f.kw));
  std::int64_t i = start;
  std::int64_t result = -1;
  for (;;) {
    std::int64_t p = find_bytes(f.data, f.n, i, f.n - len, f.kw, len);
    if (p < 0) break;
    bool before_ok = f.any_byte_before || p == 0 || !is_word_char(f.data[p - 1]);
    bool after_ok = p + len == f.n || !is_word_char(f.data[p + len]);
    if (before_ok && after_ok) {
      result = p;
      break;
    }
    i = p + 1;
  }
  f.from = start;
  f.found = result;
  return result;
}

}  // namespace quire
