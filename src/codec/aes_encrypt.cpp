// CBC encryption: each block added to the ciphertext block before it (the
// vector, for the first), then enciphered.
#include "codec/aes_encrypt.h"

#include <cstring>

namespace quire {

void aes_cbc_encrypt_blocks(const aes_key_schedule &ks, const unsigned char iv[16], unsigned char *data,
                            std::size_t n) {
  const unsigned char *prev = iv;
  for (std::size_t b = 0; b + 16 <= n; b += 16) {
    for (std::size_t k = 0; k < 16; ++k) data[b + k] ^= prev[k];
    aes_encrypt_block(ks, data + b);
    prev = data + b;
  }
}

void aes_cbc_encrypt(const aes_key_schedule &ks, const unsigned char iv[16], const unsigned char *data,
                     std::size_t n, unsigned char *out) {
  std::memcpy(out, iv, 16);
  const std::size_t whole = n / 16 * 16;
  if (whole) std::memcpy(out + 16, data, whole);
  // The last block: what is left of the data, then the padding.
  const auto pad = static_cast<unsigned char>(16 - (n - whole));
  if (n > whole) std::memcpy(out + 16 + whole, data + whole, n - whole);
  std::memset(out + 16 + n, pad, pad);
  aes_cbc_encrypt_blocks(ks, iv, out + 16, whole + 16);
}

}  // namespace quire
