// MD5 as RFC 1321 gives it: 64-byte blocks of sixteen little-endian words,
// four rounds of sixteen steps, each adding a function of three words, a
// word of the block and a constant, then rotating.
#include "codec/md5.h"

#include <cstring>

namespace quire {

namespace {

// The constants: floor(2^32 * |sin(i + 1)|).
constexpr std::uint32_t sine_table[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// The rotation of each step, by round.
constexpr int shifts[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay within 1 to 31, since a shift by 32 is undefined; the table's rotations run from 4
// to 23.
constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Mixes one 64-byte block into h, working on copies a to d so that the old h is still there to be
// added at the end.
void md5_block(std::uint32_t h[4], const unsigned char *p) {
  std::uint32_t m[16];
  // Built byte by byte, so the host's byte order does not matter: 01 02 03 04 becomes 0x04030201.
  for (int i = 0; i < 16; ++i)
    m[i] = static_cast<std::uint32_t>(p[4 * i]) | static_cast<std::uint32_t>(p[4 * i + 1]) << 8 |
           static_cast<std::uint32_t>(p[4 * i + 2]) << 16 | static_cast<std::uint32_t>(p[4 * i + 3]) << 24;
  std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3];
  for (int i = 0; i < 64; ++i) {
    std::uint32_t f;
    int g;
    const int round = i / 16;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        g = i;
        break;
      case 1:
        f = (d & b) | (~d & c);
        // Visits each word once in a new order: i = 16, 17, 18 pick words 1, 6, 11.
        g = (5 * i + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        g = (3 * i + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        g = (7 * i) % 16;
        break;
    }
    // Computed before the four words move along, because it needs the old a and b.
    const std::uint32_t next = b + rotl(a + f + sine_table[i] + m[g], shifts[round][i % 4]);
    a = d;
    d = c;
    c = b;
    b = next;
  }
  h[0] += a;
  h[1] += b;
  h[2] += c;
  h[3] += d;
}

}  // namespace

// Needed before the first update, and again before reusing a state, as md5_final leaves h changed.
void md5_init(md5_state &s) {
  s.h[0] = 0x67452301;
  s.h[1] = 0xefcdab89;
  s.h[2] = 0x98badcfe;
  s.h[3] = 0x10325476;
  s.bytes = 0;
  s.fill = 0;
}

void md5_update(md5_state &s, const unsigned char *data, std::size_t n) {
  s.bytes += n;
  while (n > 0) {
    // fill is below 64 here. With fill 60 and n 10, 4 bytes complete the block and the other 6
    // start the next.
    const std::size_t take = n < 64 - s.fill ? n : 64 - s.fill;
    std::memcpy(s.block + s.fill, data, take);
    s.fill += take;
    data += take;
    n -= take;
    if (s.fill == 64) {
      md5_block(s.h, s.block);
      s.fill = 0;
    }
  }
}

void md5_final(md5_state &s, unsigned char digest[16]) {
  // A 1 bit, zeros to 56 bytes of the last block, and the length in bits.
  const std::uint64_t bits = s.bytes * 8;
  const unsigned char one = 0x80, zero = 0;
  // bits is computed first because padding through md5_update also raises s.bytes. If fill is 60
  // after this byte, the zeros finish that block and run on to 56 in another.
  md5_update(s, &one, 1);
  while (s.fill != 56) md5_update(s, &zero, 1);
  unsigned char length[8];
  for (int i = 0; i < 8; ++i) length[i] = static_cast<unsigned char>(bits >> (8 * i));
  // Takes fill from 56 to 64, which runs the last md5_block; only then is h ready to read.
  md5_update(s, length, 8);
  for (int i = 0; i < 4; ++i)
    for (int k = 0; k < 4; ++k) digest[4 * i + k] = static_cast<unsigned char>(s.h[i] >> (8 * k));
}

}  // namespace quire
