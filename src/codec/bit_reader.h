// bit_reader: the input side of the DEFLATE decoders (RFC 1951, section 3.1.1).
//
// DEFLATE packs its fields starting at the least significant bit of each
// byte, so the reader keeps the pending bits in a 64-bit accumulator with the
// oldest bit in bit 0 and takes fields from the bottom.
//
// The reader loads up to eight bytes ahead. Near the end of the input it
// appends zero bits instead ("padding") and counts them, so that a field or a
// Huffman code can always be looked up in one step; a read that used any of
// those zero bits is an input shortfall, and 'bit_overrun()' tells so. Since
// padding only ever follows the real bits, a decode that ends within the real
// bits reads exactly what a bit-at-a-time reader would read, and one that
// needs padding is exactly one that a bit-at-a-time reader could not finish.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace quire {

// Bits that 'bit_refill()' guarantees: enough for a literal/length code with
// its extra bits and a distance code with its extra bits (15 + 5 + 15 + 13).
inline constexpr int bit_refill_min = 56;

struct bit_reader {
  const unsigned char *in = nullptr;
  std::uint64_t in_len = 0;
  std::uint64_t in_pos = 0;  // next byte to load into acc
  std::uint64_t acc = 0;     // pending bits, the oldest in bit 0
  int count = 0;             // pending bits, padding included (0 to 63)
  int pad = 0;               // zero bits loaded beyond the end of the input
};

// 'bit_init()' - start reading len bytes at in.
inline void bit_init(bit_reader &r, const unsigned char *in, std::uint64_t len) {
  r = bit_reader{};
  r.in = in;
  r.in_len = len;
}

// 'bit_can_refill_fast()' - true when eight input bytes are left to load, so
// that 'bit_refill_fast()' may run and no padding can be needed.
inline bool bit_can_refill_fast(const bit_reader &r) { return r.in_len - r.in_pos >= 8; }

// 'bit_refill_fast()' - top up to at least 56 pending bits with one 8-byte
// load. Only the whole bytes that fit are counted; the bits of a partly
// fitting byte land where that byte will be loaded again, so they do no harm.
inline void bit_refill_fast(bit_reader &r) {
  std::uint64_t word;
  std::memcpy(&word, r.in + r.in_pos, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  r.acc |= word << r.count;
  r.in_pos += static_cast<unsigned>(63 - r.count) >> 3;
  r.count |= 56;
}

// 'bit_refill()' - top up to at least 56 pending bits, with zero padding once
// the input is exhausted.
inline void bit_refill(bit_reader &r) {
  if (bit_can_refill_fast(r)) {
    bit_refill_fast(r);
    return;
  }
  while (r.count < bit_refill_min) {
    if (r.in_pos < r.in_len)
      r.acc |= static_cast<std::uint64_t>(r.in[r.in_pos++]) << r.count;
    else
      r.pad += 8;
    r.count += 8;
  }
}

// 'bit_peek()' - the next n pending bits (n <= count), without consuming them.
inline std::uint32_t bit_peek(const bit_reader &r, int n) {
  return static_cast<std::uint32_t>(r.acc & ((std::uint64_t{1} << n) - 1));
}

// 'bit_drop()' - consume n pending bits (n <= count).
inline void bit_drop(bit_reader &r, int n) {
  r.acc >>= n;
  r.count -= n;
}

// 'bit_take()' - the next n pending bits (0 to 32, n <= count), consumed.
inline std::uint32_t bit_take(bit_reader &r, int n) {
  std::uint32_t v = bit_peek(r, n);
  bit_drop(r, n);
  return v;
}

// 'bit_overrun()' - true once a read has used bits beyond the end of the input.
inline bool bit_overrun(const bit_reader &r) { return r.count < r.pad; }

// 'bit_align()' - drop the bits left of the current byte, so that the next
// read starts on a byte boundary (as a stored block's LEN does), and give back
// the whole bytes that were loaded ahead. Call only when not overrun.
inline void bit_align(bit_reader &r) {
  int real = r.count - r.pad;
  r.in_pos -= static_cast<unsigned>(real) >> 3;
  r.acc = 0;
  r.count = 0;
  r.pad = 0;
}

}  // namespace quire
