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

namespace {

// Sixteen bytes side by side (a vector type of the compiler, which becomes
// SIMD registers where the target has them).
typedef unsigned char bytes16 __attribute__((vector_size(16)));

bytes16 load16(const unsigned char *p) {
  bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

bool any_set(bytes16 v) {
  std::uint64_t half[2];
  std::memcpy(half, &v, sizeof half);
  return (half[0] | half[1]) != 0;
}

}  // namespace

// 'find_bytes()' - first place in [from, to] where needle stands, or -1.
//
// Sixteen candidate places are tested at once: a place can only match when
// its byte equals the needle's first byte and the byte len - 1 further on
// equals its last byte; only places that pass both are compared in full.
std::int64_t find_bytes(const unsigned char *data, std::int64_t n, std::int64_t from,
                        std::int64_t to, const char *needle, std::int64_t len) {
  if (from < 0) from = 0;
  if (to > n - len) to = n - len;
  if (to < from || len <= 0) return -1;
  const auto *nd = reinterpret_cast<const unsigned char *>(needle);
  bytes16 first, last;
  for (int k = 0; k < 16; ++k) {
    first[k] = nd[0];
    last[k] = nd[len - 1];
  }

  std::int64_t i = from;
  for (; i + 15 <= to; i += 16) {
    bytes16 hit = (load16(data + i) == first) & (load16(data + i + len - 1) == last);
    if (!any_set(hit)) continue;
    for (int k = 0; k < 16; ++k)
      if (hit[k] && std::memcmp(data + i + k, nd, static_cast<std::size_t>(len)) == 0) return i + k;
  }
  for (; i <= to; ++i)
    if (data[i] == nd[0] && std::memcmp(data + i, nd, static_cast<std::size_t>(len)) == 0) return i;
  return -1;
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
