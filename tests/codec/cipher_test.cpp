// The digests and ciphers of PDF encryption against the published vectors:
// RFC 1321's test suite for MD5, FIPS 180-4's examples for SHA-256, -384 and
// -512, FIPS-197's examples and NIST SP 800-38A's CBC vectors for AES, and
// the usual RC4 vectors; then the round trips that PDF's use of them needs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/aes_decrypt.h"
#include "codec/aes_encrypt.h"
#include "codec/iv_source.h"
#include "codec/md5.h"
#include "codec/object_crypt.h"
#include "codec/rc4.h"
#include "codec/sha2.h"

namespace {

std::string hex(const unsigned char *p, std::size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

std::vector<unsigned char> bytes_of(const std::string &h) {
  std::vector<unsigned char> v;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) v.push_back(static_cast<unsigned char>(std::stoi(h.substr(i, 2), nullptr, 16)));
  return v;
}

std::string md5_hex(const std::string &text, std::size_t piece = 0) {
  quire::md5_state s;
  quire::md5_init(s);
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  if (piece == 0) piece = text.size() + 1;
  for (std::size_t i = 0; i < text.size(); i += piece) quire::md5_update(s, p + i, std::min(piece, text.size() - i));
  unsigned char d[16];
  quire::md5_final(s, d);
  return hex(d, 16);
}

}  // namespace

TEST(Md5, Rfc1321Suite) {
  const struct {
    std::string text, digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(md5_hex(c.text), c.digest) << c.text;
    EXPECT_EQ(md5_hex(c.text, 7), c.digest) << c.text << " in pieces of 7 bytes";
  }
  EXPECT_EQ(md5_hex(std::string(1000000, 'a'), 4096), "7707d6ae4e027c70eea2a935c2296f21");
}

// FIPS-197, appendix C: one block each for 128- and 256-bit keys, decrypted
// in CBC mode after a zero vector (so the plaintext is the block's).
TEST(AesDecrypt, Fips197Examples) {
  const struct {
    const char *key, *cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "8ea2b7ca516745bfeafc49904b496089"},
  };
  for (const auto &c : cases) {
    const auto key = bytes_of(c.key);
    std::vector<unsigned char> data(16, 0);
    const auto block = bytes_of(c.cipher);
    data.insert(data.end(), block.begin(), block.end());
    std::vector<unsigned char> out;
    ASSERT_TRUE(quire::aes_cbc_decrypt(key.data(), key.size(), data.data(), data.size(), out)) << c.key;
    EXPECT_EQ(hex(out.data(), out.size()), "00112233445566778899aabbccddeeff") << c.key;  // no padding: kept whole
  }
}

// Chaining and padding: two blocks whose second is padding, a plaintext
// that ends in a full block of 16s, and data that is not whole blocks.
TEST(AesDecrypt, ChainingAndPadding) {
  // AES-128 with key 2b7e1516..., IV 000102..0f: the CBC example of NIST SP
  // 800-38A, F.2.1, first two blocks.
  const auto key = bytes_of("2b7e151628aed2a6abf7158809cf4f3c");
  auto data = bytes_of("000102030405060708090a0b0c0d0e0f");
  const auto c = bytes_of("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2");
  data.insert(data.end(), c.begin(), c.end());
  std::vector<unsigned char> out;
  ASSERT_TRUE(quire::aes_cbc_decrypt(key.data(), key.size(), data.data(), data.size(), out));
  EXPECT_EQ(hex(out.data(), out.size()), "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
  EXPECT_FALSE(quire::aes_cbc_decrypt(key.data(), key.size(), data.data(), data.size() - 1, out));
  EXPECT_FALSE(quire::aes_cbc_decrypt(key.data(), 24, data.data(), data.size(), out));
}

TEST(Rc4, KnownVectors) {
  const struct {
    std::string key, plain, cipher;
  } cases[] = {{"Key", "Plaintext", "bbf316e8d940af0ad3"}, {"Wiki", "pedia", "1021bf0420"},
               {"Secret", "Attack at dawn", "45a01f645fc35b383552544b9bf5"}};
  for (const auto &c : cases) {
    std::string data = c.plain;
    quire::rc4_crypt(reinterpret_cast<const unsigned char *>(c.key.data()), c.key.size(),
                     reinterpret_cast<unsigned char *>(data.data()), data.size());
    EXPECT_EQ(hex(reinterpret_cast<const unsigned char *>(data.data()), data.size()), c.cipher) << c.key;
    quire::rc4_crypt(reinterpret_cast<const unsigned char *>(c.key.data()), c.key.size(),
                     reinterpret_cast<unsigned char *>(data.data()), data.size());
    EXPECT_EQ(data, c.plain) << c.key << ": the same call decrypts";
  }
}

namespace {

std::string sha_hex(int bits, const std::string &text, std::size_t piece) {
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  if (piece == 0) piece = text.size() + 1;
  unsigned char d[64];
  if (bits == 256) {
    quire::sha256_state s;
    quire::sha256_init(s);
    for (std::size_t i = 0; i < text.size(); i += piece) quire::sha256_update(s, p + i, std::min(piece, text.size() - i));
    quire::sha256_final(s, d);
    return hex(d, 32);
  }
  quire::sha512_state s;
  if (bits == 384)
    quire::sha384_init(s);
  else
    quire::sha512_init(s);
  for (std::size_t i = 0; i < text.size(); i += piece) quire::sha512_update(s, p + i, std::min(piece, text.size() - i));
  quire::sha512_final(s, d);
  return hex(d, bits / 8);
}

}  // namespace

// FIPS 180-4's examples (one block, two blocks, and the million a's), the
// empty message, and the 56-byte message that leaves no room for the length
// in its block. Each is hashed whole and in pieces that straddle blocks.
TEST(Sha2, Fips180Examples) {
  const std::string two_256 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
  const std::string two_512 =
      "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
  const std::string million(1000000, 'a');
  const struct {
    int bits;
    const std::string &text;
    const char *digest;
  } cases[] = {
      {256, "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {256, two_256, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {256, million, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
      {384, "", "38b060a751ac96384cd9327eb1b1e36a21fdb71114be07434c0cc7bf63f6e1da274edebfe76f65fbd51ad2f14898b95b"},
      {384, "abc", "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
      {384, two_512, "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
      {384, million, "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
      {512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd47417a81a5"
       "38327af927da3e"},
      {512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a"
       "9ac94fa54ca49f"},
      {512, two_256,
       "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71dd703"
       "54ec631238ca3445"},
      {512, two_512,
       "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd2654"
       "5e96e55b874be909"},
      {512, million,
       "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49aa2e"
       "4eadb217ad8cc09b"},
  };
  for (const auto &c : cases) {
    const std::string shown = std::to_string(c.bits) + " of " + std::to_string(c.text.size()) + " bytes";
    EXPECT_EQ(sha_hex(c.bits, c.text, 0), c.digest) << shown;
    EXPECT_EQ(sha_hex(c.bits, c.text, 37), c.digest) << shown << " in pieces of 37 bytes";
  }
}

// FIPS-197 appendix C (one block, each key size) and SP 800-38A F.2.1, F.2.3
// and F.2.5 (four chained blocks): encrypted as the vectors give them, and
// decrypted back by the inverse cipher.
TEST(AesEncrypt, Fips197AndSp80038aVectors) {
  const std::string plain4 =
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e5130c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b"
      "417be66c3710";
  const struct {
    const char *key, *iv, *plain, *cipher;
  } cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00000000000000000000000000000000", "00112233445566778899aabbccddeeff",
       "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"000102030405060708090a0b0c0d0e0f1011121314151617", "00000000000000000000000000000000",
       "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
      {"000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f", "00000000000000000000000000000000",
       "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "000102030405060708090a0b0c0d0e0f", plain4.c_str(),
       "7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b273bed6b8e3c1743b7116e69e222295163ff1caa1681fac0912"
       "0eca307586e1a7"},
      {"8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b", "000102030405060708090a0b0c0d0e0f", plain4.c_str(),
       "4f021db243bc633d7178183a9fa071e8b4d9ada9ad7dedf4e5e738763f69145a571b242012fb7ae07fa9baac3df102e008b0e27988598881d9"
       "20a9e64f5615cd"},
      {"603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4", "000102030405060708090a0b0c0d0e0f",
       plain4.c_str(),
       "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d39f23369a9d9bacfa530e26304231461b2eb05e2c39be9fcda"
       "6c19078c6a9d1b"},
  };
  for (const auto &c : cases) {
    const auto key = bytes_of(c.key), iv = bytes_of(c.iv);
    quire::aes_key_schedule ks;
    ASSERT_TRUE(quire::aes_expand_key(key.data(), key.size(), ks)) << c.key;
    auto data = bytes_of(c.plain);
    quire::aes_cbc_encrypt_blocks(ks, iv.data(), data.data(), data.size());
    EXPECT_EQ(hex(data.data(), data.size()), c.cipher) << c.key;
    quire::aes_cbc_decrypt_blocks(ks, iv.data(), data.data(), data.size());
    EXPECT_EQ(hex(data.data(), data.size()), c.plain) << c.key << ": decrypted back";
  }
  quire::aes_key_schedule ks;
  EXPECT_FALSE(quire::aes_expand_key(bytes_of("0001020304").data(), 5, ks));
}

// What the crypt filters write: the vector, then the data padded with n
// bytes of n, so that every length, a whole block included, decrypts back
// to itself; the same for each object's key from RC4 to AES-256, and a
// fixed vector source repeats its vectors where a random one does not.
TEST(AesEncrypt, PaddedRoundTripsAndVectors) {
  const auto key = bytes_of("2b7e151628aed2a6abf7158809cf4f3c");
  quire::aes_key_schedule ks;
  ASSERT_TRUE(quire::aes_expand_key(key.data(), key.size(), ks));
  const unsigned char iv[16] = {1, 2, 3};
  for (const std::size_t n : {0, 1, 15, 16, 17, 32, 100}) {
    std::vector<unsigned char> plain(n);
    for (std::size_t i = 0; i < n; ++i) plain[i] = static_cast<unsigned char>(i * 7);
    std::vector<unsigned char> sealed(quire::aes_cbc_size(n)), back;
    quire::aes_cbc_encrypt(ks, iv, plain.data(), n, sealed.data());
    EXPECT_EQ(sealed.size() % 16, 0u);
    EXPECT_GT(sealed.size(), n + 16) << n << ": at least one byte of padding";
    ASSERT_TRUE(quire::aes_cbc_decrypt(key.data(), key.size(), sealed.data(), sealed.size(), back)) << n;
    EXPECT_EQ(back, plain) << n;
  }

  quire::document_crypt c;
  c.key = bytes_of("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
  const std::string text = "BT /F1 12 Tf (Hello) Tj ET";
  const auto *p = reinterpret_cast<const unsigned char *>(text.data());
  for (const auto m : {quire::crypt_method::rc4, quire::crypt_method::aes128, quire::crypt_method::aes256}) {
    quire::document_crypt k = c;
    if (m != quire::crypt_method::aes256) k.key.resize(16);
    quire::iv_source ivs;
    ASSERT_TRUE(quire::make_iv_source(ivs));
    std::vector<unsigned char> sealed(quire::encrypted_size(m, text.size())), other(sealed.size()), back;
    quire::encrypt_object_data(k, m, 12, 0, p, text.size(), ivs, sealed.data());
    quire::encrypt_object_data(k, m, 13, 0, p, text.size(), ivs, other.data());
    EXPECT_NE(sealed, other) << static_cast<int>(m) << ": another object, another key or vector";
    ASSERT_TRUE(quire::decrypt_object_data(k, m, 12, 0, sealed.data(), sealed.size(), back));
    EXPECT_EQ(std::string(back.begin(), back.end()), text) << static_cast<int>(m);
  }

  unsigned char a[16], b[16], r1[16], r2[16];
  quire::iv_source f1, f2, s1, s2;
  quire::make_fixed_iv_source(f1, 7);
  quire::make_fixed_iv_source(f2, 7);
  quire::next_iv(f1, a);
  quire::next_iv(f2, b);
  EXPECT_EQ(hex(a, 16), hex(b, 16)) << "a fixed source repeats itself";
  quire::next_iv(f1, b);
  EXPECT_NE(hex(a, 16), hex(b, 16)) << "each vector is new";
  ASSERT_TRUE(quire::make_iv_source(s1));
  ASSERT_TRUE(quire::make_iv_source(s2));
  quire::next_iv(s1, r1);
  quire::next_iv(s2, r2);
  EXPECT_NE(hex(r1, 16), hex(r2, 16)) << "two random sources differ";
}
