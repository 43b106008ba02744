// zlib as the control of the decoder tests: streams compressed by it.
#pragma once

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>

#include "inflate_craft.h"

namespace quire_test {

// The destination value that asks a decoder only to count its output.
inline unsigned char *const count_only = reinterpret_cast<unsigned char *>(~std::uintptr_t{0});

// 'zlib_compress()' - in compressed by zlib; window_bits 8 to 15 gives a zlib
// stream, -8 to -15 raw DEFLATE data.
inline bytes zlib_compress(const bytes &in, int level, int strategy, int window_bits = 15) {
  z_stream z{};
  EXPECT_EQ(deflateInit2(&z, level, Z_DEFLATED, window_bits, 9, strategy), Z_OK);
  bytes out(deflateBound(&z, in.size()) + 16);
  z.next_in = const_cast<unsigned char *>(in.data());
  z.avail_in = static_cast<uInt>(in.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

}  // namespace quire_test
