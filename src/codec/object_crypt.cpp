/*
 * Encrypts and decrypts one object's bytes by the method passed in; only the file key is read from
 * the document_crypt. Both directions derive their key in object_key, so for RC4 and AES-128 the
 * number and generation must match between them. Identity data is copied without a key.
 */
#include "codec/object_crypt.h"

#include <cstring>

#include "codec/aes_decrypt.h"
#include "codec/aes_encrypt.h"
#include "codec/md5.h"
#include "codec/rc4.h"

namespace quire {

namespace {

// 'object_key()' - Algorithm 1: MD5 of the file key, the low three bytes of
// the number and two of the generation (and "sAlT" for AES), cut to the
// file key's length plus 5, at most 16 bytes; for AES-256 the file key.
std::size_t object_key(const document_crypt &c, crypt_method m, std::int64_t num, std::int64_t gen,
                       unsigned char key[32]) {
  if (m == crypt_method::aes256) {
    const std::size_t n = c.key.size() < 32 ? c.key.size() : 32;
    if (n) std::memcpy(key, c.key.data(), n);
    return n;
  }
  md5_state s;
  md5_init(s);
  md5_update(s, c.key.data(), c.key.size());
  // Object 258, generation 0 gives 2, 1, 0, 0, 0; higher bits of either number are dropped. RC4
  // hashes just these five, AES-128 the four letters too.
  const unsigned char suffix[9] = {static_cast<unsigned char>(num),       static_cast<unsigned char>(num >> 8),
                                   static_cast<unsigned char>(num >> 16), static_cast<unsigned char>(gen),
                                   static_cast<unsigned char>(gen >> 8),  's', 'A', 'l', 'T'};
  md5_update(s, suffix, m == crypt_method::aes128 ? 9 : 5);
  md5_final(s, key);
  // A 5-byte file key gives 10 bytes; a 16-byte one stops at the digest's 16, not 21.
  return c.key.size() + 5 < 16 ? c.key.size() + 5 : 16;
}

}  // namespace

bool decrypt_object_data(const document_crypt &c, crypt_method m, std::int64_t num, std::int64_t gen,
                         const unsigned char *data, std::size_t n, std::vector<unsigned char> &out) {
  // out is emptied before data is read, so data must not point into it.
  out.clear();
  if (m == crypt_method::identity) {
    out.assign(data, data + n);
    return true;
  }
  unsigned char key[32];
  const std::size_t key_len = object_key(c, m, num, gen, key);
  if (m != crypt_method::rc4) return aes_cbc_decrypt(key, key_len, data, n, out);
  out.assign(data, data + n);
  // RC4 is its own inverse, so encryption makes the same call.
  rc4_crypt(key, key_len, out.data(), out.size());
  return true;
}

std::size_t encrypted_size(crypt_method m, std::size_t n) {
  return m == crypt_method::aes128 || m == crypt_method::aes256 ? aes_cbc_size(n) : n;
}

void encrypt_object_data(const document_crypt &c, crypt_method m, std::int64_t num, std::int64_t gen,
                         const unsigned char *data, std::size_t n, iv_source &ivs, unsigned char *out) {
  if (m == crypt_method::identity) {
    if (n) std::memcpy(out, data, n);
    return;
  }
  unsigned char key[32];
  const std::size_t key_len = object_key(c, m, num, gen, key);
  if (m == crypt_method::rc4) {
    if (n) std::memcpy(out, data, n);
    rc4_crypt(key, key_len, out, n);
    return;
  }
  aes_key_schedule ks;
  aes_expand_key(key, key_len, ks);
  unsigned char iv[16];
  // Each AES call advances ivs by one, even for empty data; the other methods leave it alone.
  next_iv(ivs, iv);
  aes_cbc_encrypt(ks, iv, data, n, out);
}

}  // namespace quire
