// AES encryption (FIPS 197) in cipher block chaining mode (NIST SP 800-38A,
// 6.2), as PDF's AESV2 and AESV3 crypt filters write it (ISO 32000-1,
// 7.6.2): the 16-byte initialisation vector, then the ciphertext of the
// data padded to whole blocks with n bytes of the value n (1 to 16).
#pragma once

#include <cstddef>

#include "codec/aes_block.h"

namespace quire {

// 'aes_cbc_size()' - the bytes aes_cbc_encrypt writes for n bytes of data.
constexpr std::size_t aes_cbc_size(std::size_t n) { return 16 + (n / 16 + 1) * 16; }

// 'aes_cbc_encrypt()' - iv, then data[0, n) padded and encrypted under ks,
// into out[0, aes_cbc_size(n)). out may not overlap data.
void aes_cbc_encrypt(const aes_key_schedule &ks, const unsigned char iv[16], const unsigned char *data,
                     std::size_t n, unsigned char *out);

// 'aes_cbc_encrypt_blocks()' - data[0, n) (whole blocks) encrypted in place
// after the vector iv, with neither padding nor the vector written: the
// step of revision 6's password hash (ISO 32000-2, 7.6.4.3.4).
void aes_cbc_encrypt_blocks(const aes_key_schedule &ks, const unsigned char iv[16], unsigned char *data,
                            std::size_t n);

}  // namespace quire
