// MD5 (RFC 1321): the digest the standard security handler of PDF
// encryption derives its keys with (ISO 32000-1, 7.6.3).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quire {

struct md5_state {
  std::uint32_t h[4];
  std::uint64_t bytes;        // message bytes so far
  unsigned char block[64];    // the block being filled
  std::size_t fill;           // bytes in block
};

void md5_init(md5_state &s);
void md5_update(md5_state &s, const unsigned char *data, std::size_t n);
// 'md5_final()' - the 16-byte digest of everything given since md5_init.
void md5_final(md5_state &s, unsigned char digest[16]);

}  // namespace quire
