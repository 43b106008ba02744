// AES decryption (FIPS-197) in cipher block chaining mode, as PDF's AESV2
// and AESV3 crypt filters use it (ISO 32000-1, 7.6.2): the data begins with
// a 16-byte initialisation vector, the plaintext is padded to whole blocks
// with n bytes of the value n.
#pragma once

#include <cstddef>
#include <vector>

namespace quire {

// 'aes_cbc_decrypt()' - the plaintext of data[0, n) under key[0, key_len)
// (16 or 32 bytes), into out (replaced), the padding taken off. False when
// the key is of another size or the data is not the vector and whole
// blocks. A last block whose padding is not of that form is kept whole.
bool aes_cbc_decrypt(const unsigned char *key, std::size_t key_len, const unsigned char *data, std::size_t n,
                     std::vector<unsigned char> &out);

}  // namespace quire
