// The AES block cipher (FIPS 197): the key expansion, and the cipher and
// inverse cipher of one 16-byte block. The modes PDF uses are built on it
// (aes_decrypt.h, aes_encrypt.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace quire {

// The round keys of section 5.2: 4 * (rounds + 1) words, as bytes (w) and
// as big-endian words for the cipher (ek) and for the equivalent inverse
// cipher of section 5.3.5 (dk: in reverse order, InvMixColumns applied to
// all but the first and last).
struct aes_key_schedule {
  unsigned char w[15 * 16];
  std::uint32_t ek[60];
  std::uint32_t dk[60];
  int rounds;
};

// 'aes_expand_key()' - the schedule of key[0, key_len) into ks. False, ks
// untouched, when the key is not of 16, 24 or 32 bytes.
bool aes_expand_key(const unsigned char *key, std::size_t key_len, aes_key_schedule &ks);

// 'aes_encrypt_block()' - the cipher of section 5.1 applied to s in place.
void aes_encrypt_block(const aes_key_schedule &ks, unsigned char s[16]);

// 'aes_decrypt_block()' - the inverse cipher of section 5.3 applied to s in
// place.
void aes_decrypt_block(const aes_key_schedule &ks, unsigned char s[16]);

}  // namespace quire
