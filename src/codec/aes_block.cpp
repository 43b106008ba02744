// The AES cipher of FIPS 197: the state is 16 bytes in column order. A round
// of the cipher substitutes each byte (SubBytes), moves row r r places left
// (ShiftRows), mixes each column (MixColumns) and adds the round key; the
// inverse undoes them in the opposite order. The rounds work on the four
// columns as 32-bit words through tables that hold SubBytes and MixColumns
// of each byte together (Te, and Td for the inverse), computed at compile
// time from the S-box.
#include "codec/aes_block.h"

#include <cstring>

namespace quire {

namespace {

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
constexpr unsigned char gf_mul(unsigned char a, unsigned char b) {
  unsigned char r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
    b >>= 1;
  }
  return r;
}

// The S-box of section 5.1.1 (the multiplicative inverse, then the affine
// transformation) and its inverse, computed once at compile time.
struct sbox_tables {
  unsigned char forward[256] = {};
  unsigned char inverse[256] = {};
  constexpr sbox_tables() {
    // Powers of the generator 3 and their logarithms give each inverse:
    // x = 3^k, so 1/x = 3^(255 - k).
    unsigned char power[255] = {}, log[256] = {};
    unsigned char g = 1;
    for (int k = 0; k < 255; ++k) {
      power[k] = g;
      log[g] = static_cast<unsigned char>(k);
      g = gf_mul(g, 3);
    }
    for (int x = 0; x < 256; ++x) {
      const unsigned char inv = x ? power[(255 - log[x]) % 255] : 0;
      unsigned char s = inv;
      for (int k = 1; k <= 4; ++k) s ^= static_cast<unsigned char>((inv << k) | (inv >> (8 - k)));
      s ^= 0x63;
      forward[x] = s;
      inverse[s] = static_cast<unsigned char>(x);
    }
  }
};
constexpr sbox_tables sbox{};

// Doubling in GF(2^8), the step of MixColumns.
constexpr unsigned char xtime(unsigned char a) {
  return static_cast<unsigned char>((a << 1) ^ ((a & 0x80) ? 0x1b : 0));
}

// The round tables: Te0[x] is the column (2 S(x), S(x), S(x), 3 S(x)) as a
// big-endian word, Td0[x] the column (14 Si(x), 9 Si(x), 13 Si(x), 11 Si(x));
// the tables for the other rows are them rotated.
struct round_tables {
  std::uint32_t te[4][256] = {};
  std::uint32_t td[4][256] = {};
  constexpr round_tables() {
    for (int x = 0; x < 256; ++x) {
      const unsigned char f = sbox.forward[x], i = sbox.inverse[x];
      const std::uint32_t e = static_cast<std::uint32_t>(gf_mul(f, 2)) << 24 | static_cast<std::uint32_t>(f) << 16 |
                              static_cast<std::uint32_t>(f) << 8 | gf_mul(f, 3);
      const std::uint32_t d = static_cast<std::uint32_t>(gf_mul(i, 14)) << 24 |
                              static_cast<std::uint32_t>(gf_mul(i, 9)) << 16 |
                              static_cast<std::uint32_t>(gf_mul(i, 13)) << 8 | gf_mul(i, 11);
      for (int r = 0; r < 4; ++r) {
        te[r][x] = r ? (e >> (8 * r)) | (e << (32 - 8 * r)) : e;
        td[r][x] = r ? (d >> (8 * r)) | (d << (32 - 8 * r)) : d;
      }
    }
  }
};
constexpr round_tables tables{};

constexpr std::uint32_t load_be(const unsigned char *p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

void store_be(unsigned char *p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

constexpr std::uint32_t byte_of(std::uint32_t v, int k) { return (v >> (24 - 8 * k)) & 0xff; }

// InvMixColumns of one column: Td of the S-box undoes the substitution.
std::uint32_t inv_mix_column(std::uint32_t w) {
  return tables.td[0][sbox.forward[byte_of(w, 0)]] ^ tables.td[1][sbox.forward[byte_of(w, 1)]] ^
         tables.td[2][sbox.forward[byte_of(w, 2)]] ^ tables.td[3][sbox.forward[byte_of(w, 3)]];
}

}  // namespace

bool aes_expand_key(const unsigned char *key, std::size_t key_len, aes_key_schedule &ks) {
  if (key_len != 16 && key_len != 24 && key_len != 32) return false;
  const int nk = static_cast<int>(key_len / 4);
  ks.rounds = nk + 6;
  const int words = 4 * (ks.rounds + 1);
  std::memcpy(ks.w, key, key_len);
  unsigned char rcon = 1;
  for (int i = nk; i < words; ++i) {
    unsigned char t[4];
    std::memcpy(t, ks.w + 4 * (i - 1), 4);
    if (i % nk == 0) {
      // RotWord, SubWord and the round constant.
      const unsigned char first = t[0];
      t[0] = static_cast<unsigned char>(sbox.forward[t[1]] ^ rcon);
      t[1] = sbox.forward[t[2]];
      t[2] = sbox.forward[t[3]];
      t[3] = sbox.forward[first];
      rcon = xtime(rcon);
    } else if (nk > 6 && i % nk == 4) {
      for (unsigned char &b : t) b = sbox.forward[b];
    }
    for (int k = 0; k < 4; ++k) ks.w[4 * i + k] = static_cast<unsigned char>(ks.w[4 * (i - nk) + k] ^ t[k]);
  }
  // The words, and the inverse cipher's keys.
  for (int i = 0; i < words; ++i) ks.ek[i] = load_be(ks.w + 4 * i);
  for (int r = 0; r <= ks.rounds; ++r)
    for (int c = 0; c < 4; ++c) {
      const std::uint32_t k = ks.ek[4 * (ks.rounds - r) + c];
      ks.dk[4 * r + c] = r == 0 || r == ks.rounds ? k : inv_mix_column(k);
    }
  return true;
}

void aes_encrypt_block(const aes_key_schedule &ks, unsigned char s[16]) {
  const std::uint32_t *rk = ks.ek;
  const auto &te = tables.te;
  std::uint32_t s0 = load_be(s) ^ rk[0], s1 = load_be(s + 4) ^ rk[1], s2 = load_be(s + 8) ^ rk[2],
                s3 = load_be(s + 12) ^ rk[3];
  for (int round = 1; round < ks.rounds; ++round) {
    rk += 4;
    const std::uint32_t t0 = te[0][s0 >> 24] ^ te[1][byte_of(s1, 1)] ^ te[2][byte_of(s2, 2)] ^ te[3][s3 & 0xff] ^ rk[0];
    const std::uint32_t t1 = te[0][s1 >> 24] ^ te[1][byte_of(s2, 1)] ^ te[2][byte_of(s3, 2)] ^ te[3][s0 & 0xff] ^ rk[1];
    const std::uint32_t t2 = te[0][s2 >> 24] ^ te[1][byte_of(s3, 1)] ^ te[2][byte_of(s0, 2)] ^ te[3][s1 & 0xff] ^ rk[2];
    const std::uint32_t t3 = te[0][s3 >> 24] ^ te[1][byte_of(s0, 1)] ^ te[2][byte_of(s1, 2)] ^ te[3][s2 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The last round: no MixColumns.
  rk += 4;
  const auto *f = sbox.forward;
  auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return (static_cast<std::uint32_t>(f[a >> 24]) << 24 | static_cast<std::uint32_t>(f[byte_of(b, 1)]) << 16 |
            static_cast<std::uint32_t>(f[byte_of(c, 2)]) << 8 | f[d & 0xff]) ^
           k;
  };
  store_be(s, last(s0, s1, s2, s3, rk[0]));
  store_be(s + 4, last(s1, s2, s3, s0, rk[1]));
  store_be(s + 8, last(s2, s3, s0, s1, rk[2]));
  store_be(s + 12, last(s3, s0, s1, s2, rk[3]));
}

void aes_decrypt_block(const aes_key_schedule &ks, unsigned char s[16]) {
  const std::uint32_t *rk = ks.dk;
  const auto &td = tables.td;
  std::uint32_t s0 = load_be(s) ^ rk[0], s1 = load_be(s + 4) ^ rk[1], s2 = load_be(s + 8) ^ rk[2],
                s3 = load_be(s + 12) ^ rk[3];
  for (int round = 1; round < ks.rounds; ++round) {
    rk += 4;
    const std::uint32_t t0 = td[0][s0 >> 24] ^ td[1][byte_of(s3, 1)] ^ td[2][byte_of(s2, 2)] ^ td[3][s1 & 0xff] ^ rk[0];
    const std::uint32_t t1 = td[0][s1 >> 24] ^ td[1][byte_of(s0, 1)] ^ td[2][byte_of(s3, 2)] ^ td[3][s2 & 0xff] ^ rk[1];
    const std::uint32_t t2 = td[0][s2 >> 24] ^ td[1][byte_of(s1, 1)] ^ td[2][byte_of(s0, 2)] ^ td[3][s3 & 0xff] ^ rk[2];
    const std::uint32_t t3 = td[0][s3 >> 24] ^ td[1][byte_of(s2, 1)] ^ td[2][byte_of(s1, 2)] ^ td[3][s0 & 0xff] ^ rk[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  rk += 4;
  const auto *v = sbox.inverse;
  auto last = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t k) {
    return (static_cast<std::uint32_t>(v[a >> 24]) << 24 | static_cast<std::uint32_t>(v[byte_of(b, 1)]) << 16 |
            static_cast<std::uint32_t>(v[byte_of(c, 2)]) << 8 | v[d & 0xff]) ^
           k;
  };
  store_be(s, last(s0, s3, s2, s1, rk[0]));
  store_be(s + 4, last(s1, s0, s3, s2, rk[1]));
  store_be(s + 8, last(s2, s1, s0, s3, rk[2]));
  store_be(s + 12, last(s3, s2, s1, s0, rk[3]));
}

}  // namespace quire
