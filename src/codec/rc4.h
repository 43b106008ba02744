// RC4, the stream cipher of PDF encryption's /V 1 and 2 and of the /V2
// crypt filter (ISO 32000-1, 7.6.2): a keystream from a 256-byte state
// shuffled by the key, added to the data with exclusive or, so that the
// same call encrypts and decrypts.
#pragma once

#include <cstddef>

namespace quire {

// 'rc4_crypt()' - data[0, n) with the keystream of key[0, key_len) (1 to
// 256 bytes) applied, in place.
void rc4_crypt(const unsigned char *key, std::size_t key_len, unsigned char *data, std::size_t n);

}  // namespace quire
