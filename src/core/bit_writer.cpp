#include "core/bit_writer.h"

namespace quire {

namespace {

// Stores the low 8 bits of a byte; the block doubles when full.
void bit_store(bit_writer &w, std::uint32_t byte) {
  if (w.len >= w.cap) {
    std::uint64_t cap = w.cap ? w.cap * 2 : 1;
    heap_resize(w.data, cap);
    w.cap = cap;
  }
  w.data[w.len++] = static_cast<unsigned char>(byte & 0xFF);
}

}  // namespace

void bit_init(bit_writer &w, std::uint64_t cap) {
  w.data = heap_alloc<unsigned char>(cap);
  w.cap = cap;
  w.len = 0;
  w.acc = 0;
  w.nbits = 0;
}

// The pending bits and the new ones side by side in 64 bits (at most 7 + 32),
// whole bytes stored from the top.
void bit_write(bit_writer &w, std::uint32_t value, int width) {
  if (width <= 0) return;
  const std::uint64_t bits = width >= 32 ? value : value & ((std::uint32_t{1} << width) - 1);
  std::uint64_t acc = static_cast<std::uint64_t>(w.acc) << width | bits;
  int n = w.nbits + width;
  while (n >= 8) {
    n -= 8;
    bit_store(w, static_cast<std::uint32_t>(acc >> n));
  }
  w.acc = static_cast<std::uint32_t>(acc & ((std::uint64_t{1} << n) - 1));
  w.nbits = n;
}

void bit_flush(bit_writer &w) {
  if (w.nbits == 0) return;
  bit_store(w, w.acc << (8 - w.nbits));
  w.acc = 0;
  w.nbits = 0;
}

}  // namespace quire
