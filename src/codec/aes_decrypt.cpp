// CBC decryption (NIST SP 800-38A, 6.2): each plaintext block is the
// inverse cipher of its ciphertext block added to the ciphertext block
// before it (the vector, for the first).
#include "codec/aes_decrypt.h"

#include <cstring>

#include "codec/aes_block.h"

namespace quire {

bool aes_cbc_decrypt(const unsigned char *key, std::size_t key_len, const unsigned char *data, std::size_t n,
                     std::vector<unsigned char> &out) {
  out.clear();
  aes_key_schedule ks;
  if ((key_len != 16 && key_len != 32) || n < 16 || n % 16 != 0 || !aes_expand_key(key, key_len, ks)) return false;
  out.resize(n - 16);
  for (std::size_t b = 16; b < n; b += 16) {
    unsigned char s[16];
    std::memcpy(s, data + b, 16);
    aes_decrypt_block(ks, s);
    for (std::size_t k = 0; k < 16; ++k) out[b - 16 + k] = s[k] ^ data[b - 16 + k];
  }
  // The padding: n bytes of n, 1 to 16.
  if (!out.empty()) {
    const unsigned pad = out.back();
    bool ok = pad >= 1 && pad <= 16 && pad <= out.size();
    for (std::size_t k = 1; ok && k <= pad; ++k) ok = out[out.size() - k] == pad;
    if (ok) out.resize(out.size() - pad);
  }
  return true;
}

void aes_cbc_decrypt_blocks(const aes_key_schedule &ks, const unsigned char iv[16], unsigned char *data,
                            std::size_t n) {
  unsigned char prev[16], here[16];
  std::memcpy(prev, iv, 16);
  for (std::size_t b = 0; b + 16 <= n; b += 16) {
    std::memcpy(here, data + b, 16);
    aes_decrypt_block(ks, data + b);
    for (std::size_t k = 0; k < 16; ++k) data[b + k] ^= prev[k];
    std::memcpy(prev, here, 16);
  }
}

}  // namespace quire
