// bit_writer: packs fields of 0 to 32 bits into bytes, most significant bit first.
#pragma once

#include <cstdint>

#include "core/heap_block.h"

namespace quire {

// The first len bytes of data are the output (no NUL is kept). acc holds the
// nbits pending bits (0 to 7 between calls), right-aligned, oldest highest.
struct bit_writer {
  heap_block<unsigned char> data;
  std::uint64_t len = 0;
  std::uint64_t cap = 0;
  std::uint32_t acc = 0;
  std::int32_t nbits = 0;
};

// 'bit_init()' - give the writer a block of cap bytes (cap >= 1), empty.
void bit_init(bit_writer &w, std::uint64_t cap);

// 'bit_write()' - append the low width bits (0 to 32) of value.
void bit_write(bit_writer &w, std::uint32_t value, int width);

// 'bit_flush()' - complete a partly filled last byte with zero bits.
void bit_flush(bit_writer &w);

}  // namespace quire
