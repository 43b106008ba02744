/*
 * Hashes a block of bytes into 16 bytes. Four lanes take in 32 bytes a step and are then folded
 * into two 64-bit halves, a and b, which absorb the length and the remaining bytes before a final
 * scramble. The arithmetic wraps modulo 2^64.
 */
#include "core/content_digest.h"

#include <cstring>

namespace quire {

namespace {

constexpr std::uint64_t k1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t k2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t k3 = 0x165667B19E3779F9ULL;
constexpr std::uint64_t k4 = 0x85EBCA77C2B2AE63ULL;

constexpr std::uint64_t rotl(std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); }

// memcpy allows p to have any alignment; the word comes out in the host's byte order.
std::uint64_t load64(const unsigned char *p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// One word into one lane: multiply, rotate, multiply.
constexpr std::uint64_t mix_word(std::uint64_t lane, std::uint64_t word) {
  return rotl(lane + word * k2, 31) * k1;
}

// Spreads every bit of h over all 64.
constexpr std::uint64_t avalanche(std::uint64_t h) {
  h ^= h >> 33;
  h *= k2;
  h ^= h >> 29;
  h *= k3;
  h ^= h >> 32;
  return h;
}

}  // namespace

std::array<std::uint8_t, 16> content_digest(const unsigned char *data, std::uint64_t len) {
  std::uint64_t lane[4] = {k1 + k2, k2, 0, 0 - k1};
  const unsigned char *p = data;
  std::uint64_t left = data ? len : 0;
  for (; left >= 32; p += 32, left -= 32)
    for (int i = 0; i < 4; ++i) lane[i] = mix_word(lane[i], load64(p + 8 * i));

  // Two halves from the same lanes, combined in two different ways.
  std::uint64_t a = rotl(lane[0], 1) + rotl(lane[1], 7) + rotl(lane[2], 12) + rotl(lane[3], 18);
  std::uint64_t b = rotl(lane[0], 23) ^ rotl(lane[1], 41) ^ rotl(lane[2], 5) ^ rotl(lane[3], 57);
  for (int i = 0; i < 4; ++i) {
    a = (a ^ mix_word(0, lane[i])) * k1 + k4;
    b = (b ^ mix_word(k3, lane[i])) * k4 + k1;
  }
  a += len;
  b ^= len * k3;

  // The last bytes: whole words, then one word of what remains.
  for (; left >= 8; p += 8, left -= 8) {
    const std::uint64_t w = load64(p);
    a = rotl(a ^ mix_word(0, w), 27) * k1 + k4;
    b = rotl(b ^ mix_word(k4, w), 29) * k2 + k3;
  }
  if (left) {
    unsigned char last[8] = {};
    std::memcpy(last, p, left);
    // left is 1 to 7 here, so on a little-endian host the top byte of the padded word is zero and
    // takes the count: a single byte 05 gives 0x0100000000000005. Tails that differ only in
    // trailing zeros thus give different words.
    const std::uint64_t w = load64(last) ^ (left << 56);
    a = rotl(a ^ mix_word(0, w), 27) * k1 + k4;
    b = rotl(b ^ mix_word(k4, w), 29) * k2 + k3;
  }
  a = avalanche(a);
  // b takes in the finished a, so this must come second.
  b = avalanche(b ^ a);

  std::array<std::uint8_t, 16> out{};
  // High byte first, whatever the host's order.
  for (int i = 0; i < 8; ++i) {
    out[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(a >> (56 - 8 * i));
    out[static_cast<std::size_t>(8 + i)] = static_cast<std::uint8_t>(b >> (56 - 8 * i));
  }
  return out;
}

}  // namespace quire
