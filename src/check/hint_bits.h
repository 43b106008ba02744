// Reading the bit fields of hint tables (ISO 32000-1, F.4): fields of 0 to 32
// bits packed most significant bit first, with no padding between them
// except where a table says a group of fields begins on a byte.
#pragma once

#include <cstdint>

namespace quire {

struct hint_bits {
  const unsigned char *data = nullptr;
  std::uint64_t end = 0;  // bits in all
  std::uint64_t pos = 0;  // the next bit to read
};

// 'hint_bits_at()' - a reader of data[from, len).
inline hint_bits hint_bits_at(const unsigned char *data, std::uint64_t len, std::uint64_t from) {
  return {data, len * 8, from > len ? len * 8 : from * 8};
}

inline std::uint64_t hint_bits_left(const hint_bits &b) { return b.end - b.pos; }

// 'hint_read()' - the next n bits (0 to 32) as an unsigned number; false,
// reading nothing, when fewer are left.
inline bool hint_read(hint_bits &b, int n, std::uint32_t *v) {
  if (n < 0 || n > 32 || hint_bits_left(b) < static_cast<std::uint64_t>(n)) return false;
  std::uint64_t r = 0;
  for (int k = 0; k < n;) {
    const std::uint64_t byte = b.data[b.pos >> 3];
    const int used = static_cast<int>(b.pos & 7);
    const int take = (8 - used) < (n - k) ? 8 - used : n - k;
    r = (r << take) | ((byte >> (8 - used - take)) & ((1u << take) - 1));
    k += take;
    b.pos += static_cast<std::uint64_t>(take);
  }
  *v = static_cast<std::uint32_t>(r);
  return true;
}

// 'hint_align()' - move to the next byte boundary (if not on one).
inline void hint_align(hint_bits &b) {
  b.pos = (b.pos + 7) & ~std::uint64_t{7};
  if (b.pos > b.end) b.pos = b.end;
}

// 'hint_skip()' - pass over n bits; false when fewer are left.
inline bool hint_skip(hint_bits &b, std::uint64_t n) {
  if (hint_bits_left(b) < n) return false;
  b.pos += n;
  return true;
}

}  // namespace quire
