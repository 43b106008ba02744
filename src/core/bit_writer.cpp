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

void bit_write(bit_writer &w, std::uint32_t value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    w.acc = (w.acc << 1) | ((value >> i) & 1u);
    if (++w.nbits == 8) {
      bit_store(w, w.acc);
      w.acc = 0;
      w.nbits = 0;
    }
  }
}

void bit_flush(bit_writer &w) {
  if (w.nbits == 0) return;
  bit_store(w, w.acc << (8 - w.nbits));
  w.acc = 0;
  w.nbits = 0;
}

}  // namespace quire
