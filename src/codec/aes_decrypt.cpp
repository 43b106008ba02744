// The inverse cipher of FIPS-197, section 5.3, byte by byte: the state is 16
// bytes in column order; each round undoes ShiftRows, SubBytes, the round
// key and MixColumns in turn.
#include "codec/aes_decrypt.h"

#include <cstdint>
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

// The key expansion of section 5.2: 4 * (rounds + 1) words.
struct key_schedule {
  unsigned char w[15 * 16];
  int rounds;
};

key_schedule expand_key(const unsigned char *key, std::size_t key_len) {
  key_schedule ks{};
  const int nk = static_cast<int>(key_len / 4);
  ks.rounds = nk + 6;
  const int words = 4 * (ks.rounds + 1);
  std::memcpy(ks.w, key, key_len);
  unsigned char rcon = 1;
  for (int i = nk; i < words; ++i) {
    unsigned char t[4];
    std::memcpy(t, ks.w + 4 * (i - 1), 4);
    if (i % nk == 0) {
      const unsigned char first = t[0];
      t[0] = static_cast<unsigned char>(sbox.forward[t[1]] ^ rcon);
      t[1] = sbox.forward[t[2]];
      t[2] = sbox.forward[t[3]];
      t[3] = sbox.forward[first];
      rcon = gf_mul(rcon, 2);
    } else if (nk > 6 && i % nk == 4) {
      for (unsigned char &b : t) b = sbox.forward[b];
    }
    for (int k = 0; k < 4; ++k) ks.w[4 * i + k] = static_cast<unsigned char>(ks.w[4 * (i - nk) + k] ^ t[k]);
  }
  return ks;
}

void add_round_key(unsigned char s[16], const key_schedule &ks, int round) {
  for (int k = 0; k < 16; ++k) s[k] ^= ks.w[16 * round + k];
}

// InvShiftRows and InvSubBytes together: row r moves r places right.
void inv_shift_sub(unsigned char s[16]) {
  unsigned char t[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) t[4 * ((c + r) % 4) + r] = sbox.inverse[s[4 * c + r]];
  std::memcpy(s, t, 16);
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

void decrypt_block(const key_schedule &ks, unsigned char s[16]) {
  add_round_key(s, ks, ks.rounds);
  for (int round = ks.rounds - 1; round >= 1; --round) {
    inv_shift_sub(s);
    add_round_key(s, ks, round);
    inv_mix_columns(s);
  }
  inv_shift_sub(s);
  add_round_key(s, ks, 0);
}

}  // namespace

bool aes_cbc_decrypt(const unsigned char *key, std::size_t key_len, const unsigned char *data, std::size_t n,
                     std::vector<unsigned char> &out) {
  out.clear();
  if ((key_len != 16 && key_len != 32) || n < 16 || n % 16 != 0) return false;
  const key_schedule ks = expand_key(key, key_len);
  out.resize(n - 16);
  for (std::size_t b = 16; b < n; b += 16) {
    unsigned char s[16];
    std::memcpy(s, data + b, 16);
    decrypt_block(ks, s);
    for (int k = 0; k < 16; ++k) out[b - 16 + static_cast<std::size_t>(k)] = s[k] ^ data[b - 16 + static_cast<std::size_t>(k)];
  }
  // The padding: n bytes of n, 1 to 16.
  if (!out.empty()) {
    const unsigned pad = out.back();
    bool ok = pad >= 1 && pad <= 16 && pad <= out.size();
    for (std::size_t k = 1; ok && k <= pad; ++k) ok = out[out.size() - k] == pad;
    if (ok) out.resize(out.size() - pad);
  }
  return true;
}

}  // namespace quire
