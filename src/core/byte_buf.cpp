/*
 * Out-of-line parts of the buffer: first allocation, growth by doubling, and formatted appends
 * staged on the stack before buf_bytes copies them.
 */
#include "core/byte_buf.h"

#include <cstdarg>
#include <cstdio>

namespace quire {

void buf_init(byte_buf &b) {
  b.data = heap_alloc<unsigned char>(buf_first_block);
  b.cap = buf_first_block;
  b.len = 0;
  b.data[0] = 0;
}

void buf_init_exact(byte_buf &b, std::uint64_t n) {
  b.data = heap_alloc<unsigned char>(n + 1);
  b.cap = n + 1;
  b.len = 0;
  b.data[0] = 0;
}

void buf_grow(byte_buf &b, std::uint64_t need) {
  // With cap 65536 and need 200000, doubling gives 131072, then 262144.
  std::uint64_t cap = b.cap ? b.cap : buf_first_block;
  while (cap < need) cap *= 2;
  heap_resize(b.data, cap);
  b.cap = cap;
}

void buf_printf(byte_buf &b, const char *format, ...) {
  char staging[512];
  va_list args;
  va_start(args, format);
  int k = std::vsnprintf(staging, sizeof staging, format, args);
  va_end(args);
  // A negative k reports a formatting error; zero means empty text.
  if (k <= 0) return;
  // A result longer than the staging area is cut to what it holds.
  if (k > 511) k = 511;
  buf_bytes(b, staging, static_cast<std::uint64_t>(k));
}

}  // namespace quire
