// huff_table: a canonical Huffman code of DEFLATE (RFC 1951, section 3.2.2)
// prepared for decoding.
//
// A code is given by one length per symbol. Within the canonical code, the
// codes of one length are consecutive numbers, given to the symbols in
// increasing order, and all codes of a length come after all shorter codes
// (extended to that length). So the counts of codes per length, the first
// code of each length and the symbols sorted by (length, value) describe the
// whole code: 'count', 'first', 'offset' and 'symbol' below.
//
// For speed the table also holds 'fast', indexed by the next root_bits input
// bits (the first bit of the code in bit 0, as DEFLATE sends codes most
// significant bit first into a least-significant-first bit stream). Each
// entry says what a code that begins with those bits decodes to, or that the
// code is longer than root_bits ("long"), in which case the canonical
// description finishes the decode bit by bit.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include "codec/deflate_tables.h"

namespace quire {

// What the symbols of a code mean, which decides what its entries hold.
enum class huff_alphabet : std::uint8_t {
  code_length,  // 0 to 18: code lengths of a dynamic block header
  litlen,       // 0 to 255 literals, 256 end of block, 257 to 285 lengths
  distance,     // 0 to 29 distances
};

// Entry kinds.
inline constexpr std::uint32_t huff_literal = 0;  // value: the byte, or the code-length symbol
inline constexpr std::uint32_t huff_base = 1;     // value: base length or distance, plus extra bits
inline constexpr std::uint32_t huff_end = 2;      // end of block
inline constexpr std::uint32_t huff_bad = 3;      // no such code, or symbol 286 or 287
inline constexpr std::uint32_t huff_long = 4;     // value: the code's first root_bits bits

// An entry packs: bits 0-3 the code length in bits (15 for a bit pattern that
// no code matches, since a bit-by-bit decoder gives up only after 15 bits),
// bits 4-7 the number of extra bits, bits 8-10 the kind, bits 16-31 the value.
constexpr std::uint32_t huff_entry(std::uint32_t kind, int len, int extra, std::uint32_t value) {
  return value << 16 | kind << 8 | static_cast<std::uint32_t>(extra) << 4 |
         static_cast<std::uint32_t>(len);
}
constexpr int huff_len(std::uint32_t e) { return static_cast<int>(e & 15); }
constexpr int huff_extra(std::uint32_t e) { return static_cast<int>((e >> 4) & 15); }
constexpr std::uint32_t huff_kind(std::uint32_t e) { return (e >> 8) & 7; }
constexpr std::uint32_t huff_value(std::uint32_t e) { return e >> 16; }

// 'huff_is_literal()', 'huff_is_long()' - the two kinds a decoder asks for
// most, each told by one mask: a literal's kind bits are all clear, and only
// a long entry has the highest one set.
static_assert(huff_literal == 0 && huff_long == 4 && huff_base < 4 && huff_end < 4 && huff_bad < 4);
constexpr bool huff_is_literal(std::uint32_t e) { return (e & 0x700u) == 0; }
constexpr bool huff_is_long(std::uint32_t e) { return (e & 0x400u) != 0; }

// Root table sizes: literal/length and distance codes longer than these are
// rare, so small tables (quick to fill for each block) serve almost every
// symbol in one lookup; a code-length code has at most 7 bits.
constexpr int huff_root_bits(huff_alphabet a) {
  return a == huff_alphabet::litlen ? 9 : a == huff_alphabet::distance ? 8 : 7;
}

inline constexpr int huff_max_bits = 15;
inline constexpr int huff_max_symbols = 288;
inline constexpr int huff_fast_size = 1 << 9;  // the largest root table
static_assert(huff_fast_size == 1 << huff_root_bits(huff_alphabet::litlen));

// Filled entirely by 'construct()' (symbol only as far as there are codes), so
// a table on the stack needs no initialiser.
struct huff_table {
  std::int32_t count[16];   // count[len]: symbols whose code has len bits; count[0]: symbols without a code
  std::int32_t first[16];   // first[len]: the first canonical code of len bits
  std::int32_t offset[16];  // offset[len]: index in symbol of the first symbol with len bits
  std::uint16_t symbol[huff_max_symbols];  // by code length, then by value
  std::uint32_t fast[huff_fast_size];      // entries for the next root_bits bits
  huff_alphabet alphabet;
};

// 'huff_symbol_entry()' - the entry of symbol sym with a code of len bits.
constexpr std::uint32_t huff_symbol_entry(huff_alphabet a, int sym, int len) {
  const auto s = static_cast<std::uint32_t>(sym);
  switch (a) {
    case huff_alphabet::code_length:
      return huff_entry(huff_literal, len, 0, s);
    case huff_alphabet::litlen:
      if (sym < 256) return huff_entry(huff_literal, len, 0, s);
      if (sym == 256) return huff_entry(huff_end, len, 0, 0);
      if (sym <= 285)
        return huff_entry(huff_base, len, deflate_len_extra[sym - 257], deflate_len_base[sym - 257]);
      return huff_entry(huff_bad, len, 0, 0);  // 286 and 287 have codes but no meaning
    case huff_alphabet::distance:
      if (sym < 30)
        return huff_entry(huff_base, len, deflate_dist_extra[sym], deflate_dist_base[sym]);
      return huff_entry(huff_bad, len, 0, 0);
  }
  return huff_entry(huff_bad, len, 0, 0);
}

// The bits of each byte in reverse order.
inline constexpr struct huff_byte_reversal {
  std::uint8_t rev[256];
  constexpr huff_byte_reversal() : rev() {
    for (int i = 0; i < 256; ++i) {
      int r = 0;
      for (int b = 0; b < 8; ++b) r |= ((i >> b) & 1) << (7 - b);
      rev[i] = static_cast<std::uint8_t>(r);
    }
  }
} huff_byte_rev{};

// The low len bits of code (len 1 to 15) in reverse order: the bit pattern
// in which a code of len bits arrives in the input.
constexpr std::uint32_t huff_reverse(std::uint32_t code, int len) {
  const std::uint32_t r16 = static_cast<std::uint32_t>(huff_byte_rev.rev[code & 0xFF]) << 8 |
                            huff_byte_rev.rev[(code >> 8) & 0xFF];
  return r16 >> (16 - len);
}

// 'huff_eight_zero()' - whether the eight lengths at l are all 0; one load
// of a word where the lengths are bytes (and not at compile time).
template <class Length>
constexpr bool huff_eight_zero(const Length *l) {
  if constexpr (sizeof(Length) == 1) {
    if (!std::is_constant_evaluated()) {
      std::uint64_t w;
      std::memcpy(&w, l, 8);
      return w == 0;
    }
  }
  for (int k = 0; k < 8; ++k)
    if (l[k] != 0) return false;
  return true;
}

// 'construct()' - build table t from the code lengths lengths[0..n-1] (each 0
// to 15, n at most 288). Result: 0 when the code is complete or all lengths
// are 0; above 0 when it is incomplete (that many codes of 15 bits are left
// over); below 0 when it is over-subscribed, and then t must not be used.
// An incomplete code decodes; its unused bit patterns decode as huff_bad.
template <class Length>
constexpr int construct(huff_table &t, const Length *lengths, int n, huff_alphabet a) {
  const int root = huff_root_bits(a);
  const std::uint32_t no_code = huff_entry(huff_bad, huff_max_bits, 0, 0);
  t.alphabet = a;

  // Count the codes of each length; count[0] counts the symbols without one.
  // Most codes leave many symbols without a code: eight at a time where all
  // are.
  for (int len = 0; len <= huff_max_bits; ++len) t.count[len] = 0;
  int i = 0;
  for (; i + 8 <= n; i += 8) {
    if (huff_eight_zero(lengths + i)) {
      t.count[0] += 8;
      continue;
    }
    for (int k = i; k < i + 8; ++k) ++t.count[static_cast<int>(lengths[k]) & 15];
  }
  for (; i < n; ++i) ++t.count[static_cast<int>(lengths[i]) & 15];
  const int size = 1 << root;

  // No codes at all: every bit pattern is a miss.
  if (t.count[0] == n) {
    for (int len = 0; len <= huff_max_bits; ++len) t.first[len] = t.offset[len] = 0;
    for (int k = 0; k < size; ++k) t.fast[k] = no_code;
    return 0;
  }

  // A code of len bits takes 2^-len of the code space. spare counts the codes
  // of the current length still free: doubling it per length, less the codes
  // used. Negative: over-subscribed; above 0 at the end: incomplete.
  int spare = 1;
  for (int len = 1; len <= huff_max_bits; ++len) {
    spare = spare * 2 - t.count[len];
    if (spare < 0) return spare;
  }

  // First canonical code and first symbol index of each length.
  t.first[0] = t.offset[0] = 0;
  t.first[1] = t.offset[1] = 0;
  for (int len = 1; len < huff_max_bits; ++len) {
    t.first[len + 1] = (t.first[len] + t.count[len]) * 2;
    t.offset[len + 1] = t.offset[len] + t.count[len];
  }

  // Symbols in canonical order.
  int next[16] = {};
  for (int len = 1; len <= huff_max_bits; ++len) next[len] = t.offset[len];
  for (i = 0; i < n; ++i) {
    if ((i & 7) == 0 && i + 8 <= n && huff_eight_zero(lengths + i)) {
      i += 7;
      continue;
    }
    int len = static_cast<int>(lengths[i]) & 15;
    if (len != 0) t.symbol[next[len]++] = static_cast<std::uint16_t>(i);
  }

  // Root entries, built by doubling: after the codes of len bits are in,
  // the first 2^len entries are those of a table of len root bits, and two
  // copies of them make the table of len + 1 bits, in which the codes of len
  // + 1 bits then take their own entries (no shorter code begins with their
  // bits). A code of len <= root bits so fills every entry whose low len bits
  // are its (reversed) code; a longer code marks the entry of its first root
  // bits. Whatever is left matches no code; a complete code leaves nothing.
  t.fast[0] = no_code;
  int filled = 1;  // entries of the table of the lengths done
  for (int len = 1; len <= root; ++len) {
    std::copy(t.fast, t.fast + filled, t.fast + filled);
    filled *= 2;
    for (int j = 0; j < t.count[len]; ++j) {
      const auto code = static_cast<std::uint32_t>(t.first[len] + j);
      t.fast[huff_reverse(code, len)] = huff_symbol_entry(a, t.symbol[t.offset[len] + j], len);
    }
  }
  for (int len = root + 1; len <= huff_max_bits; ++len) {
    for (int j = 0; j < t.count[len]; ++j) {
      const auto code = static_cast<std::uint32_t>(t.first[len] + j);
      const std::uint32_t prefix = code >> (len - root);
      t.fast[huff_reverse(prefix, root)] = huff_entry(huff_long, 0, 0, prefix);
    }
  }
  return spare;
}

// 'huff_finish_long()' - decode a code longer than the root bits: extend the
// known prefix one bit at a time and test it against the codes of each
// length, as a canonical decoder does.
inline std::uint32_t huff_finish_long(const huff_table &t, std::uint64_t acc, std::uint32_t prefix) {
  const int root = huff_root_bits(t.alphabet);
  auto code = static_cast<std::int32_t>(prefix);
  for (int len = root + 1; len <= huff_max_bits; ++len) {
    code = code * 2 + static_cast<std::int32_t>((acc >> (len - 1)) & 1);
    const std::int32_t index = code - t.first[len];
    if (index >= 0 && index < t.count[len])
      return huff_symbol_entry(t.alphabet, t.symbol[t.offset[len] + index], len);
  }
  return huff_entry(huff_bad, huff_max_bits, 0, 0);
}

// 'huff_lookup()' - the entry of the code at the start of acc; needs 15
// pending bits (padding included). The caller consumes huff_len() bits.
inline std::uint32_t huff_lookup(const huff_table &t, std::uint64_t acc) {
  const std::uint32_t mask = (1u << huff_root_bits(t.alphabet)) - 1;
  std::uint32_t e = t.fast[acc & mask];
  if (huff_kind(e) == huff_long) e = huff_finish_long(t, acc, huff_value(e));
  return e;
}

// 'huff_fixed_litlen()', 'huff_fixed_distance()' - the tables of the fixed
// code (RFC 1951, section 3.2.6), built at compile time.
const huff_table &huff_fixed_litlen();
const huff_table &huff_fixed_distance();

}  // namespace quire
