// The encryption of a PDF file's strings and streams once its file key is
// known (ISO 32000-1, 7.6.2; ISO 32000-2, 7.6.3): RC4 or AES-128 under a key
// made for each object from the file key and the object's number and
// generation (Algorithm 1), or AES-256 under the file key itself.
#pragma once

#include <cstdint>
#include <vector>

#include "codec/iv_source.h"

namespace quire {

// How a crypt filter encrypts (its /CFM): not at all (/None, /Identity),
// RC4 (/V2, and every string and stream of /V 1 and 2), AES-128 (/AESV2) or
// AES-256 (/AESV3).
enum class crypt_method : std::uint8_t { identity, rc4, aes128, aes256 };

struct document_crypt {
  crypt_method strings = crypt_method::identity;  // /StrF
  crypt_method streams = crypt_method::identity;  // /StmF
  crypt_method files = crypt_method::identity;    // /EFF: embedded file streams
  bool encrypt_metadata = true;                   // /EncryptMetadata
  std::vector<unsigned char> key;                 // the file key
};

// 'decrypt_object_data()' - data[0, n) of object num, generation gen, as it
// was before encryption by method m, into out (replaced). False when it
// cannot be (AES data that is not the vector and whole blocks).
bool decrypt_object_data(const document_crypt &c, crypt_method m, std::int64_t num, std::int64_t gen,
                         const unsigned char *data, std::size_t n, std::vector<unsigned char> &out);

// 'encrypted_size()' - the bytes that encrypt_object_data writes for n.
std::size_t encrypted_size(crypt_method m, std::size_t n);

// 'encrypt_object_data()' - data[0, n) of object num, generation gen,
// encrypted by method m into out[0, encrypted_size(m, n)) (not overlapping
// data), an AES vector taken from ivs.
void encrypt_object_data(const document_crypt &c, crypt_method m, std::int64_t num, std::int64_t gen,
                         const unsigned char *data, std::size_t n, iv_source &ivs, unsigned char *out);

}  // namespace quire
