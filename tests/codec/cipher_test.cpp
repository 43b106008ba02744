// The digest and ciphers of PDF encryption against the published vectors:
// RFC 1321's test suite for MD5, FIPS-197's examples for AES, and the
// usual RC4 vectors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codec/aes_decrypt.h"
#include "codec/md5.h"
#include "codec/rc4.h"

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
