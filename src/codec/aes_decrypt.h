// AES decryption (FIPS 197) in cipher block chaining mode, as PDF's AESV2
// and AESV3 crypt filters use it (ISO 32000-1, 7.6.2): the data begins with
// a 16-byte initialisation vector, the plaintext is padded to whole blocks
// with n bytes of the value n.
#pragma once

#include <cstddef>
#include <vector>

#include "codec/aes_block.h"

namespace quire {

// 'aes_cbc_decrypt()' - the plaintext of data[0, n) under key[0, key_len)
// (16 or 32 bytes), into out (replaced), the padding taken off. False when
// the key is of another size or the data is not the vector and whole
// blocks. A last block whose padding is not of that form is kept whole.
bool aes_cbc_decrypt(const unsigned char *key, std::size_t key_len, const unsigned char *data, std::size_t n,
                     std::vector<unsigned char> &out);

// 'aes_cbc_decrypt_blocks()' - the whole blocks of data[0, n) decrypted in
// place after the vector iv, with no padding to take off (the keys that
// ISO 32000-2's revision 6 keeps in /UE and /OE). A last part short of a
// block is left as it is.
void aes_cbc_decrypt_blocks(const aes_key_schedule &ks, const unsigned char iv[16], unsigned char *data,
                            std::size_t n);

}  // namespace quire
