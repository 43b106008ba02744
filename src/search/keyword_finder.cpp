// Remembering keyword search and plain byte search over the input.
#include "search/keyword_finder.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

#include "search/block_match.h"
#include "search/avx2/byte_search_avx2.h"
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

// 'candidate_mask()' - bit k set when place p + k may hold the needle: its
// byte equals the needle's first byte and the byte span further on (the
// needle's length - 1) equals its last.
inline std::uint32_t candidate_mask(const unsigned char *p, std::int64_t span, bytes16 first,
                                    bytes16 last) {
  bytes16 hit = (load16(p) == first) & (load16(p + span) == last);
#if defined(__SSE2__)
  return static_cast<std::uint32_t>(_mm_movemask_epi8(std::bit_cast<__m128i>(hit)));
#else
  std::uint32_t m = 0;
  for (int k = 0; k < 16; ++k) m |= static_cast<std::uint32_t>(hit[k] & 1) << k;
  return m;
#endif
}

}  // namespace

// 'find_bytes()' - first place in [from, to] where needle stands, or -1.
//
// Sixty-four candidate places are tested at a time, sixteen at once: a place
// can only match when its byte equals the needle's first byte and the byte
// len - 1 further on equals its last byte; only places that pass both are
// compared in full, in rising order.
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
  const std::int64_t span = len - 1;

  // Every load below ends at or before place to + len - 1 <= n - 1.
  std::int64_t i = from;
  if (wide_search_usable()) {
    const std::int64_t hit = find_bytes_blocks_wide(data, from, to, nd, len, &i);
    if (hit >= 0) return hit;
  }
  for (; i + 63 <= to; i += 64) {
    const unsigned char *p = data + i;
    std::uint64_t m = candidate_mask(p, span, first, last) |
                      static_cast<std::uint64_t>(candidate_mask(p + 16, span, first, last)) << 16 |
                      static_cast<std::uint64_t>(candidate_mask(p + 32, span, first, last)) << 32 |
                      static_cast<std::uint64_t>(candidate_mask(p + 48, span, first, last)) << 48;
    if (m) {
      std::int64_t hit = first_match(data, i, m, nd, len);
      if (hit >= 0) return hit;
    }
  }
  for (; i + 15 <= to; i += 16) {
    std::uint32_t m = candidate_mask(data + i, span, first, last);
    if (m) {
      std::int64_t hit = first_match(data, i, m, nd, len);
      if (hit >= 0) return hit;
    }
  }
  for (; i <= to; ++i)
    if (data[i] == nd[0] && std::memcmp(data + i, nd, static_cast<std::size_t>(len)) == 0) return i;
  return -1;
}

// 'find_either()' - first place in [from, to] where needle a or b stands.
// The blocks of find_bytes, with the candidates of both needles in one mask
// each; a place is taken for the needle whose candidate it is and whose
// bytes stand there.
std::int64_t find_either(const unsigned char *data, std::int64_t n, std::int64_t from,
                         std::int64_t to, const char *a, std::int64_t alen, const char *b,
                         std::int64_t blen, int *which) {
  if (from < 0) from = 0;
  if (alen <= 0 || blen <= 0) return -1;
  const std::int64_t last_a = n - alen, last_b = n - blen;
  if (to > std::max(last_a, last_b)) to = std::max(last_a, last_b);
  if (to < from) return -1;
  const auto *na = reinterpret_cast<const unsigned char *>(a);
  const auto *nb = reinterpret_cast<const unsigned char *>(b);
  bytes16 fa, la, fb, lb;
  for (int k = 0; k < 16; ++k) {
    fa[k] = na[0];
    la[k] = na[alen - 1];
    fb[k] = nb[0];
    lb[k] = nb[blen - 1];
  }

  // Blocks whose loads for both needles end at or before place n - 1.
  std::int64_t i = from;
  const std::int64_t block_last = std::min(to, std::min(last_a, last_b));
  if (wide_search_usable()) {
    const std::int64_t hit =
        find_either_blocks_wide(data, from, block_last, na, alen, last_a, nb, blen, last_b, which, &i);
    if (hit >= 0) return hit;
  }
  for (; i + 63 <= block_last; i += 64) {
    const unsigned char *p = data + i;
    std::uint64_t ma = 0, mb = 0;
    for (int q = 0; q < 4; ++q) {
      ma |= static_cast<std::uint64_t>(candidate_mask(p + 16 * q, alen - 1, fa, la)) << (16 * q);
      mb |= static_cast<std::uint64_t>(candidate_mask(p + 16 * q, blen - 1, fb, lb)) << (16 * q);
    }
    const std::int64_t hit = first_match_either(data, i, ma, mb, na, alen, last_a, nb, blen, last_b, which);
    if (hit >= 0) return hit;
  }
  for (; i <= to; ++i) {
    if (needle_at(data, i, na, alen, last_a)) {
      *which = 0;
      return i;
    }
    if (needle_at(data, i, nb, blen, last_b)) {
      *which = 1;
      return i;
    }
  }
  return -1;
}

// 'find_bytes_back()' - last place in [from, to] where needle stands, or -1.
// The blocks of find_bytes, taken from the end; the candidates of a block
// are compared highest first.
std::int64_t find_bytes_back(const unsigned char *data, std::int64_t n, std::int64_t from,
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
  const std::int64_t span = len - 1;
  auto match_in = [&](std::int64_t base, std::uint64_t m) -> std::int64_t {
    while (m) {
      const int top = 63 - __builtin_clzll(m);
      std::int64_t p = base + top;
      if (len <= 2 || std::memcmp(data + p + 1, nd + 1, static_cast<std::size_t>(len - 2)) == 0) return p;
      m &= ~(std::uint64_t{1} << top);
    }
    return -1;
  };

  // Blocks [e - 63, e], from e = to down; every load ends at or before
  // place to + len - 1 <= n - 1.
  std::int64_t e = to;
  for (; e - 63 >= from; e -= 64) {
    const unsigned char *p = data + e - 63;
    std::uint64_t m = candidate_mask(p, span, first, last) |
                      static_cast<std::uint64_t>(candidate_mask(p + 16, span, first, last)) << 16 |
                      static_cast<std::uint64_t>(candidate_mask(p + 32, span, first, last)) << 32 |
                      static_cast<std::uint64_t>(candidate_mask(p + 48, span, first, last)) << 48;
    if (m) {
      std::int64_t hit = match_in(e - 63, m);
      if (hit >= 0) return hit;
    }
  }
  for (; e >= from; --e)
    if (data[e] == nd[0] && std::memcmp(data + e, nd, static_cast<std::size_t>(len)) == 0) return e;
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
