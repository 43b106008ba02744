// Skipping the bytes of object text that begin nothing a scanner looks at,
// sixteen at a time where the target has vector registers.
//
// Five classes of bytes stop a skip:
// - hiding_stop: "%", "(" and "<"; what begins comments and strings, which
//   hide the syntax in them (and dictionaries, whose "<<" begins with "<");
// - syntax_stop: those and the digits; what the reference reading looks at
//   (comments, strings, hex strings, numbers; see reference.h);
// - key_walk_stop: "%", "(", "<", ">" and "/"; what the top-level key search
//   looks at (comments, strings, dictionary brackets, names);
// - dict_scan_stop: both of those;
// - literal_stop: "(", ")" and "\\"; what ends, nests or escapes in a
//   literal string.
#pragma once

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quire {

enum class stop_class { hiding, syntax, key_walk, dict_scan, literal };

namespace byte_skip_detail {

struct stop_table {
  bool at[256] = {};
  constexpr explicit stop_table(const char *bytes) {
    for (const char *c = bytes; *c; ++c) at[static_cast<unsigned char>(*c)] = true;
  }
};
inline constexpr stop_table hiding_stops{"%(<"};
inline constexpr stop_table syntax_stops{"%(<0123456789"};
inline constexpr stop_table key_walk_stops{"%(<>/"};
inline constexpr stop_table dict_scan_stops{"%(<>/0123456789"};
inline constexpr stop_table literal_stops{"()\\"};

#if defined(__SSE2__)
// 'stop_mask()' - bit k set when byte p[k] stops the skip.
template <stop_class kind>
inline unsigned stop_mask(const unsigned char *p) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
  if constexpr (kind == stop_class::literal) {
    const __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')),
                                   _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(')')),
                                                _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))));
    return static_cast<unsigned>(_mm_movemask_epi8(m));
  }
  __m128i m = _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('%')),
                           _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('(')),
                                        _mm_cmpeq_epi8(v, _mm_set1_epi8('<'))));
  if constexpr (kind == stop_class::syntax || kind == stop_class::dict_scan) {
    // A digit: v - '0' is at most 9 as an unsigned byte.
    const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8('0'));
    m = _mm_or_si128(m, _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d));
  }
  if constexpr (kind == stop_class::key_walk || kind == stop_class::dict_scan) {
    m = _mm_or_si128(m, _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('>')),
                                     _mm_cmpeq_epi8(v, _mm_set1_epi8('/'))));
  }
  return static_cast<unsigned>(_mm_movemask_epi8(m));
}
#endif

}  // namespace byte_skip_detail

// 'skip_to_stop()' - the first position at or after i (below len) whose byte
// is of the class, or len.
template <stop_class kind>
inline std::int64_t skip_to_stop(const unsigned char *t, std::int64_t i, std::int64_t len) {
  const auto &table = kind == stop_class::hiding      ? byte_skip_detail::hiding_stops
                      : kind == stop_class::syntax    ? byte_skip_detail::syntax_stops
                      : kind == stop_class::key_walk  ? byte_skip_detail::key_walk_stops
                      : kind == stop_class::dict_scan ? byte_skip_detail::dict_scan_stops
                                                      : byte_skip_detail::literal_stops;
#if defined(__SSE2__)
  for (; i + 16 <= len; i += 16) {
    const unsigned m = byte_skip_detail::stop_mask<kind>(t + i);
    if (m) return i + __builtin_ctz(m);
  }
#endif
  while (i < len && !table.at[t[i]]) ++i;
  return i;
}

}  // namespace quire
