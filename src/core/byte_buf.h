// byte_buf: a growable byte buffer whose content is always NUL-terminated.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "core/heap_block.h"

namespace quire {

// First block of a buffer that gets storage by buf_init or by its first append.
inline constexpr std::uint64_t buf_first_block = 65536;

// While data is set: len + 1 <= cap and data[len] == 0. All fields zero is a
// valid empty buffer. Growth failure throws std::bad_alloc; content is never
// silently shortened.
struct byte_buf {
  heap_block<unsigned char> data;
  std::uint64_t len = 0;
  std::uint64_t cap = 0;

  std::string_view view() const {
    return data ? std::string_view(reinterpret_cast<const char *>(data.get()), len)
                : std::string_view();
  }
};

// 'buf_init()' - give a buffer without storage a fresh 65536-byte block.
void buf_init(byte_buf &b);

// 'buf_init_exact()' - give a buffer without storage a block for exactly
// n bytes of content (and the NUL), for texts whose size is known.
void buf_init_exact(byte_buf &b, std::uint64_t n);

// 'buf_grow()' - make room for need bytes in all: cap doubles until it fits.
void buf_grow(byte_buf &b, std::uint64_t need);

// 'buf_bytes()' - append n bytes.
inline void buf_bytes(byte_buf &b, const void *src, std::uint64_t n) {
  if (!b.data) buf_init(b);
  std::uint64_t need = b.len + n + 1;
  if (need > b.cap) buf_grow(b, need);
  if (n) std::memcpy(b.data.get() + b.len, src, n);
  b.len += n;
  b.data[b.len] = 0;
}

// 'buf_byte()' - append one byte.
inline void buf_byte(byte_buf &b, unsigned char c) { buf_bytes(b, &c, 1); }

// 'buf_str()' - append a string without its NUL.
inline void buf_str(byte_buf &b, const char *s) { buf_bytes(b, s, std::strlen(s)); }

inline void buf_str(byte_buf &b, std::string_view s) { buf_bytes(b, s.data(), s.size()); }

// 'buf_printf()' - append formatted text of at most 511 bytes. A format that
// yields nothing leaves the buffer untouched; longer results are cut.
void buf_printf(byte_buf &b, const char *format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace quire
