// SHA-256, SHA-384 and SHA-512 (FIPS 180-4): the digests of ISO 32000-2's
// revision 5 and 6 password hashes (7.6.4.3.3 and 7.6.4.3.4).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quire {

struct sha256_state {
  std::uint32_t h[8];
  std::uint64_t bytes;      // message bytes so far
  unsigned char block[64];  // the block being filled
  std::size_t fill;         // bytes in block
};

void sha256_init(sha256_state &s);
void sha256_update(sha256_state &s, const unsigned char *data, std::size_t n);
// 'sha256_final()' - the 32-byte digest of everything given since sha256_init.
void sha256_final(sha256_state &s, unsigned char digest[32]);

// SHA-512 and SHA-384 share their state: SHA-384 is SHA-512 from other
// initial words, its digest the first 48 bytes.
struct sha512_state {
  std::uint64_t h[8];
  std::uint64_t bytes;       // message bytes so far (below 2^64)
  unsigned char block[128];  // the block being filled
  std::size_t fill;          // bytes in block
  std::size_t digest_len;    // 64, or 48 for SHA-384
};

void sha512_init(sha512_state &s);
void sha384_init(sha512_state &s);
void sha512_update(sha512_state &s, const unsigned char *data, std::size_t n);
// 'sha512_final()' - the digest (s.digest_len bytes: 64 for SHA-512, 48 for
// SHA-384) of everything given since the init.
void sha512_final(sha512_state &s, unsigned char *digest);

}  // namespace quire
