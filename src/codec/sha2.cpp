// SHA-2 as FIPS 180-4 gives it: big-endian words, a message schedule that
// extends each block's 16 words to 64 (SHA-256) or 80 (SHA-512), and that
// many rounds of the same step over eight working words.
#include "codec/sha2.h"

#include <cstring>

namespace quire {

namespace {

// Section 4.2.2: the first 32 bits of the fractional parts of the cube
// roots of the first 64 primes.
constexpr std::uint32_t k256[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2,
};

// Section 4.2.3: the first 64 bits of the same of the first 80 primes.
constexpr std::uint64_t k512[80] = {
    0x428a2f98d728ae22, 0x7137449123ef65cd, 0xb5c0fbcfec4d3b2f, 0xe9b5dba58189dbbc, 0x3956c25bf348b538,
    0x59f111f1b605d019, 0x923f82a4af194f9b, 0xab1c5ed5da6d8118, 0xd807aa98a3030242, 0x12835b0145706fbe,
    0x243185be4ee4b28c, 0x550c7dc3d5ffb4e2, 0x72be5d74f27b896f, 0x80deb1fe3b1696b1, 0x9bdc06a725c71235,
    0xc19bf174cf692694, 0xe49b69c19ef14ad2, 0xefbe4786384f25e3, 0x0fc19dc68b8cd5b5, 0x240ca1cc77ac9c65,
    0x2de92c6f592b0275, 0x4a7484aa6ea6e483, 0x5cb0a9dcbd41fbd4, 0x76f988da831153b5, 0x983e5152ee66dfab,
    0xa831c66d2db43210, 0xb00327c898fb213f, 0xbf597fc7beef0ee4, 0xc6e00bf33da88fc2, 0xd5a79147930aa725,
    0x06ca6351e003826f, 0x142929670a0e6e70, 0x27b70a8546d22ffc, 0x2e1b21385c26c926, 0x4d2c6dfc5ac42aed,
    0x53380d139d95b3df, 0x650a73548baf63de, 0x766a0abb3c77b2a8, 0x81c2c92e47edaee6, 0x92722c851482353b,
    0xa2bfe8a14cf10364, 0xa81a664bbc423001, 0xc24b8b70d0f89791, 0xc76c51a30654be30, 0xd192e819d6ef5218,
    0xd69906245565a910, 0xf40e35855771202a, 0x106aa07032bbd1b8, 0x19a4c116b8d2d0c8, 0x1e376c085141ab53,
    0x2748774cdf8eeb99, 0x34b0bcb5e19b48a8, 0x391c0cb3c5c95a63, 0x4ed8aa4ae3418acb, 0x5b9cca4f7763e373,
    0x682e6ff3d6b2b8a3, 0x748f82ee5defb2fc, 0x78a5636f43172f60, 0x84c87814a1f0ab72, 0x8cc702081a6439ec,
    0x90befffa23631e28, 0xa4506cebde82bde9, 0xbef9a3f7b2c67915, 0xc67178f2e372532b, 0xca273eceea26619c,
    0xd186b8c721c0c207, 0xeada7dd6cde0eb1e, 0xf57d4f7fee6ed178, 0x06f067aa72176fba, 0x0a637dc5a2c898a6,
    0x113f9804bef90dae, 0x1b710b35131c471b, 0x28db77f523047d84, 0x32caab7b40c72493, 0x3c9ebe0a15c9bebc,
    0x431d67c49c100d4c, 0x4cc5d4becb3e42b6, 0x597f299cfc657e2a, 0x5fcb6fab3ad6faec, 0x6c44198c4a475817,
};

// n must be 1 to 31, because a shift by 32 would be undefined for a 32-bit value; the calls here
// pass 2 to 25.
constexpr std::uint32_t rotr32(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }
constexpr std::uint64_t rotr64(std::uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// Folds the 64 bytes at p into h. Each call starts from the h the previous one left, so blocks
// must be given in message order. Words are assembled byte by byte, so p needs no alignment.
void sha256_block(std::uint32_t h[8], const unsigned char *p) {
  std::uint32_t w[64];
  // The first byte of each four is the highest: 61 62 63 80 becomes 0x61626380. The casts come
  // before the shifts because a byte would otherwise promote to int, and one of 0x80 or more
  // shifted by 24 would reach the sign bit.
  for (int t = 0; t < 16; ++t)
    w[t] = static_cast<std::uint32_t>(p[4 * t]) << 24 | static_cast<std::uint32_t>(p[4 * t + 1]) << 16 |
           static_cast<std::uint32_t>(p[4 * t + 2]) << 8 | static_cast<std::uint32_t>(p[4 * t + 3]);
  // Each new word depends only on the 16 before it: w[16] is made from w[0], w[1], w[9] and w[14].
  // Sums wrap modulo 2^32, as the algorithm requires, hence the unsigned types.
  for (int t = 16; t < 64; ++t) {
    const std::uint32_t s0 = rotr32(w[t - 15], 7) ^ rotr32(w[t - 15], 18) ^ (w[t - 15] >> 3);
    const std::uint32_t s1 = rotr32(w[t - 2], 17) ^ rotr32(w[t - 2], 19) ^ (w[t - 2] >> 10);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  // The eighth working word is called k, since h is already the state.
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int t = 0; t < 64; ++t) {
    // In the term with e, f and g, each bit of e picks the bit of f where it is 1 and of g where
    // it is 0. Both t1 and t2 must be computed before the words move.
    const std::uint32_t t1 =
        k + (rotr32(e, 6) ^ rotr32(e, 11) ^ rotr32(e, 25)) + ((e & f) ^ (~e & g)) + k256[t] + w[t];
    // The last term is the majority of a, b and c, bit by bit.
    const std::uint32_t t2 = (rotr32(a, 2) ^ rotr32(a, 13) ^ rotr32(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    // The words move from the last to the first, so that each is read before it is overwritten; e
    // has to take the old d before d takes c.
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  // The result is added to the incoming state, not stored over it, which is why h stays untouched
  // during the rounds.
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

// The same structure as sha256_block with 128-byte blocks, 64-bit words, 80 rounds and its own
// rotation counts; the two sets of counts are not interchangeable.
void sha512_block(std::uint64_t h[8], const unsigned char *p) {
  std::uint64_t w[80];
  for (int t = 0; t < 16; ++t) {
    std::uint64_t v = 0;
    for (int k = 0; k < 8; ++k) v = v << 8 | p[8 * t + k];
    w[t] = v;
  }
  for (int t = 16; t < 80; ++t) {
    const std::uint64_t s0 = rotr64(w[t - 15], 1) ^ rotr64(w[t - 15], 8) ^ (w[t - 15] >> 7);
    const std::uint64_t s1 = rotr64(w[t - 2], 19) ^ rotr64(w[t - 2], 61) ^ (w[t - 2] >> 6);
    w[t] = w[t - 16] + s0 + w[t - 7] + s1;
  }
  std::uint64_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], k = h[7];
  for (int t = 0; t < 80; ++t) {
    const std::uint64_t t1 =
        k + (rotr64(e, 14) ^ rotr64(e, 18) ^ rotr64(e, 41)) + ((e & f) ^ (~e & g)) + k512[t] + w[t];
    const std::uint64_t t2 = (rotr64(a, 28) ^ rotr64(a, 34) ^ rotr64(a, 39)) + ((a & b) ^ (a & c) ^ (b & c));
    k = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
  h[4] += e;
  h[5] += f;
  h[6] += g;
  h[7] += k;
}

// 'fill_blocks()' - data added to a block buffer of B bytes, each full
// block handed to the compression function.
template <std::size_t B, class H, class F>
void fill_blocks(H *h, unsigned char (&block)[B], std::size_t &fill, const unsigned char *data, std::size_t n,
                 F compress) {
  // On return fill is below B, which the final functions rely on. With B 64, fill 60 and n 100, 4
  // bytes complete the buffer, 64 are compressed directly and 32 stay buffered. With n 0, data is
  // not touched.
  while (n > 0) {
    // Only with an empty buffer: bytes already waiting there come earlier in the message and must
    // be compressed first.
    if (fill == 0 && n >= B) {  // whole blocks straight from the data
      compress(h, data);
      data += B;
      n -= B;
      continue;
    }
    const std::size_t take = n < B - fill ? n : B - fill;
    std::memcpy(block + fill, data, take);
    fill += take;
    data += take;
    n -= take;
    if (fill == B) {
      compress(h, block);
      fill = 0;
    }
  }
}

}  // namespace

// block is left unset, since fill says how many of its bytes count.
void sha256_init(sha256_state &s) {
  static constexpr std::uint32_t initial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                               0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  std::memcpy(s.h, initial, sizeof initial);
  s.bytes = 0;
  s.fill = 0;
}

void sha256_update(sha256_state &s, const unsigned char *data, std::size_t n) {
  // fill_blocks does not keep the total, which the padding needs later.
  s.bytes += n;
  fill_blocks(s.h, s.block, s.fill, data, n, sha256_block);
}

// The padding goes through the state itself, so s must be initialised again before it takes
// another message.
void sha256_final(sha256_state &s, unsigned char digest[32]) {
  // A 1 bit, zeros up to 56 bytes of the last block, the length in bits.
  const std::uint64_t bits = s.bytes * 8;
  // There is always room for this byte, as fill is at most 63 between calls.
  s.block[s.fill++] = 0x80;
  // The length takes the last 8 bytes. A 55-byte tail makes fill 56 and still fits; a 56-byte tail
  // makes it 57, so this block is zero-filled and the length goes into another.
  if (s.fill > 56) {
    std::memset(s.block + s.fill, 0, 64 - s.fill);
    sha256_block(s.h, s.block);
    s.fill = 0;
  }
  std::memset(s.block + s.fill, 0, 56 - s.fill);
  // Highest byte first: a 3-byte message has 24 bits, so block[63] is 24 and the seven bytes
  // before it are 0.
  for (int i = 0; i < 8; ++i) s.block[56 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  sha256_block(s.h, s.block);
  for (int i = 0; i < 8; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<unsigned char>(s.h[i] >> (24 - 8 * k));
}

void sha512_init(sha512_state &s) {
  static constexpr std::uint64_t initial[8] = {0x6a09e667f3bcc908, 0xbb67ae8584caa73b, 0x3c6ef372fe94f82b,
                                               0xa54ff53a5f1d36f1, 0x510e527fade682d1, 0x9b05688c2b3e6c1f,
                                               0x1f83d9abfb41bd6b, 0x5be0cd19137e2179};
  std::memcpy(s.h, initial, sizeof initial);
  s.bytes = 0;
  s.fill = 0;
  // Read only by sha512_final, to decide how much of the state to write out.
  s.digest_len = 64;
}

void sha384_init(sha512_state &s) {
  static constexpr std::uint64_t initial[8] = {0xcbbb9d5dc1059ed8, 0x629a292a367cd507, 0x9159015a3070dd17,
                                               0x152fecd8f70e5939, 0x67332667ffc00b31, 0x8eb44a8768581511,
                                               0xdb0c2e0d64f98fa7, 0x47b5481dbefa4fa4};
  std::memcpy(s.h, initial, sizeof initial);
  s.bytes = 0;
  s.fill = 0;
  s.digest_len = 48;
}

void sha512_update(sha512_state &s, const unsigned char *data, std::size_t n) {
  s.bytes += n;
  fill_blocks(s.h, s.block, s.fill, data, n, sha512_block);
}

// digest must have room for s.digest_len bytes.
void sha512_final(sha512_state &s, unsigned char *digest) {
  // A 1 bit, zeros up to 112 bytes of the last block, the length in bits
  // as 128 bits (the high 64 of them zero here, but for the top 3 bits).
  const std::uint64_t bits = s.bytes * 8;
  // These are the 3 bits that the multiplication by 8 pushes out: 2^61 bytes give bits 0 and high
  // 1.
  const std::uint64_t high = s.bytes >> 61;
  s.block[s.fill++] = 0x80;
  // Here the length takes 16 bytes, so a 111-byte tail still fits and a 112-byte one needs another
  // block.
  if (s.fill > 112) {
    std::memset(s.block + s.fill, 0, 128 - s.fill);
    sha512_block(s.h, s.block);
    s.fill = 0;
  }
  std::memset(s.block + s.fill, 0, 112 - s.fill);
  for (int i = 0; i < 8; ++i) s.block[112 + i] = static_cast<unsigned char>(high >> (56 - 8 * i));
  for (int i = 0; i < 8; ++i) s.block[120 + i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
  sha512_block(s.h, s.block);
  // Byte i comes from word i / 8, highest byte first: i = 9 is h[1] >> 48. With digest_len 48 the
  // loop ends after h[5].
  for (std::size_t i = 0; i < s.digest_len; ++i) digest[i] = static_cast<unsigned char>(s.h[i / 8] >> (56 - 8 * (i % 8)));
}

}  // namespace quire
