#include "codec/password_hash.h"

#include <cstring>
#include <vector>

#include "codec/aes_encrypt.h"
#include "codec/sha2.h"

namespace quire {

void password_hash(int revision, const unsigned char *password, std::size_t password_len, const unsigned char *salt,
                   const unsigned char *extra, std::size_t extra_len, unsigned char out[32]) {
  if (password_len > 127) password_len = 127;
  if (extra_len > 48) extra_len = 48;

  // The first digest: SHA-256 of the password, the salt and the extra bytes.
  unsigned char k[64];
  std::size_t k_len = 32;
  sha256_state s;
  sha256_init(s);
  sha256_update(s, password, password_len);
  sha256_update(s, salt, 8);
  sha256_update(s, extra, extra_len);
  sha256_final(s, k);
  if (revision < 6) {
    std::memcpy(out, k, 32);
    return;
  }

  // Algorithm 2.B: at least 64 rounds, then on until the last byte of the
  // round's ciphertext is at most the round's number less 32.
  const std::size_t piece = password_len + 64 + extra_len;  // the most one copy takes
  std::vector<unsigned char> e(64 * piece);
  for (int round = 0;; ++round) {
    std::size_t one = 0;
    unsigned char *p = e.data();
    if (password_len) std::memcpy(p, password, password_len);
    std::memcpy(p + password_len, k, k_len);
    if (extra_len) std::memcpy(p + password_len + k_len, extra, extra_len);
    one = password_len + k_len + extra_len;
    for (int copy = 1; copy < 64; ++copy) std::memcpy(p + copy * one, p, one);
    const std::size_t total = 64 * one;  // a multiple of 64, so whole blocks

    aes_key_schedule ks;
    aes_expand_key(k, 16, ks);
    aes_cbc_encrypt_blocks(ks, k + 16, p, total);

    // The first 16 bytes as a number modulo 3: the sum of the bytes modulo
    // 3, since 256 is 1 modulo 3.
    unsigned sum = 0;
    for (int i = 0; i < 16; ++i) sum += p[i];
    switch (sum % 3) {
      case 0:
        sha256_init(s);
        sha256_update(s, p, total);
        sha256_final(s, k);
        k_len = 32;
        break;
      case 1: {
        sha512_state t;
        sha384_init(t);
        sha512_update(t, p, total);
        sha512_final(t, k);
        k_len = 48;
        break;
      }
      default: {
        sha512_state t;
        sha512_init(t);
        sha512_update(t, p, total);
        sha512_final(t, k);
        k_len = 64;
        break;
      }
    }
    if (round >= 63 && p[total - 1] <= static_cast<unsigned>(round + 1 - 32)) break;
  }
  std::memcpy(out, k, 32);
}

}  // namespace quire
