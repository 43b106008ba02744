// zlib as the control in the decoder targets: what zlib decodes completely,
// the library's decoders must decode to the same bytes.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quire_fuzz {

// 'zlib_decode()' - decode src with zlib (window_bits 15 for the zlib format,
// -15 for raw DEFLATE). True when the stream ended properly (for the zlib
// format: with a correct Adler-32) and the output stayed within limit bytes.
inline bool zlib_decode(const std::uint8_t *src, std::size_t size, int window_bits, std::size_t limit,
                        std::vector<unsigned char> &out) {
  out.clear();
  z_stream zs{};
  if (inflateInit2(&zs, window_bits) != Z_OK) return false;
  zs.next_in = const_cast<Bytef *>(src);
  zs.avail_in = static_cast<uInt>(size);
  unsigned char chunk[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = chunk;
    zs.avail_out = sizeof chunk;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - zs.avail_out));
    if (out.size() > limit) rc = Z_BUF_ERROR;
    if (rc == Z_OK && zs.avail_in == 0 && zs.avail_out != 0) rc = Z_BUF_ERROR;
  }
  inflateEnd(&zs);
  return rc == Z_STREAM_END;
}

}  // namespace quire_fuzz
