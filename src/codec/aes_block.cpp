// The AES cipher of FIPS 197, byte by byte: the state is 16 bytes in column
// order. A round of the cipher substitutes each byte (SubBytes), moves row r
// r places left (ShiftRows), mixes each column (MixColumns) and adds the
// round key; the inverse undoes them in the opposite order.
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

void add_round_key(unsigned char s[16], const aes_key_schedule &ks, int round) {
  for (int k = 0; k < 16; ++k) s[k] ^= ks.w[16 * round + k];
}

// SubBytes and ShiftRows together: row r moves r places left.
void shift_sub(unsigned char s[16]) {
  unsigned char t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * c + r] = sbox.forward[s[4 * ((c + r) % 4) + r]];
  std::memcpy(s, t, 16);
}

// InvShiftRows and InvSubBytes together: row r moves r places right.
void inv_shift_sub(unsigned char s[16]) {
  unsigned char t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * ((c + r) % 4) + r] = sbox.inverse[s[4 * c + r]];
  std::memcpy(s, t, 16);
}

// Each column times {03}x^3 + {01}x^2 + {01}x + {02} (section 5.1.3).
void mix_columns(unsigned char s[16]) {
  for (int c = 0; c < 4; ++c) {
    unsigned char *a = s + 4 * c;
    const unsigned char a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    const unsigned char all = a0 ^ a1 ^ a2 ^ a3;
    a[0] = a0 ^ all ^ xtime(a0 ^ a1);
    a[1] = a1 ^ all ^ xtime(a1 ^ a2);
    a[2] = a2 ^ all ^ xtime(a2 ^ a3);
    a[3] = a3 ^ all ^ xtime(a3 ^ a0);
  }
}

void inv_mix_columns(unsigned char s[16]) {
  for (int c = 0; c < 4; ++c) {
    unsigned char *a = s + 4 * c;
    const unsigned char a0 = a[0], a1 = a[1], a2 = a[2], a3 = a[3];
    a[0] = gf_mul(a0, 14) ^ gf_mul(a1, 11) ^ gf_mul(a2, 13) ^ gf_mul(a3, 9);
    a[1] = gf_mul(a0, 9) ^ gf_mul(a1, 14) ^ gf_mul(a2, 11) ^ gf_mul(a3, 13);
    a[2] = gf_mul(a0, 13) ^ gf_mul(a1, 9) ^ gf_mul(a2, 14) ^ gf_mul(a3, 11);
    a[3] = gf_mul(a0, 11) ^ gf_mul(a1, 13) ^ gf_mul(a2, 9) ^ gf_mul(a3, 14);
  }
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
  return true;
}

void aes_encrypt_block(const aes_key_schedule &ks, unsigned char s[16]) {
  add_round_key(s, ks, 0);
  for (int round = 1; round < ks.rounds; ++round) {
    shift_sub(s);
    mix_columns(s);
    add_round_key(s, ks, round);
  }
  shift_sub(s);
  add_round_key(s, ks, ks.rounds);
}

void aes_decrypt_block(const aes_key_schedule &ks, unsigned char s[16]) {
  add_round_key(s, ks, ks.rounds);
  for (int round = ks.rounds - 1; round >= 1; --round) {
    inv_shift_sub(s);
    add_round_key(s, ks, round);
    inv_mix_columns(s);
  }
  inv_shift_sub(s);
  add_round_key(s, ks, 0);
}

}  // namespace quire
