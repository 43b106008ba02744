// Hand-made DEFLATE streams for the decoder tests: a writer of the format's
// least-significant-bit-first fields and most-significant-bit-first Huffman
// codes, and the canonical codes of a list of lengths.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quire_test {

using bytes = std::vector<unsigned char>;

inline bytes to_bytes(const std::string &s) { return bytes(s.begin(), s.end()); }

// The canonical codes of a list of code lengths (RFC 1951, section 3.2.2).
inline std::vector<std::uint32_t> canonical_codes(const std::vector<int> &lengths) {
  int count[16] = {};
  for (int len : lengths) ++count[len];
  count[0] = 0;
  std::uint32_t next[16] = {};
  std::uint32_t code = 0;
  for (int len = 1; len < 16; ++len) {
    code = (code + static_cast<std::uint32_t>(count[len - 1])) << 1;
    next[len] = code;
  }
  std::vector<std::uint32_t> codes(lengths.size());
  for (std::size_t i = 0; i < lengths.size(); ++i)
    if (lengths[i] != 0) codes[i] = next[lengths[i]]++;
  return codes;
}

struct craft {
  bytes out;
  std::uint64_t acc = 0;
  int n = 0;

  // A field of width bits, least significant bit first.
  craft &put(std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) {
      acc |= static_cast<std::uint64_t>((v >> i) & 1) << n;
      if (++n == 8) {
        out.push_back(static_cast<unsigned char>(acc));
        acc = 0;
        n = 0;
      }
    }
    return *this;
  }
  // A Huffman code of len bits, most significant bit first.
  craft &code(std::uint32_t c, int len) {
    for (int i = len - 1; i >= 0; --i) put((c >> i) & 1, 1);
    return *this;
  }
  // Fill the current byte with zero bits.
  craft &align() {
    if (n) put(0, 8 - n);
    return *this;
  }
  craft &byte(unsigned b) {
    align();
    out.push_back(static_cast<unsigned char>(b));
    return *this;
  }
  // A stored block holding s, with NLEN given or right.
  craft &stored(bool final, const std::string &s, int nlen = -1) {
    put(final, 1).put(0, 2).align();
    unsigned len = static_cast<unsigned>(s.size());
    unsigned nl = nlen < 0 ? (~len & 0xFFFF) : static_cast<unsigned>(nlen);
    byte(len & 0xFF).byte(len >> 8).byte(nl & 0xFF).byte(nl >> 8);
    for (char ch : s) byte(static_cast<unsigned char>(ch));
    return *this;
  }
  // Fixed code: a literal/length symbol and a distance code.
  craft &fixed_sym(int sym) {
    if (sym < 144) return code(0x30 + sym, 8);
    if (sym < 256) return code(0x190 + (sym - 144), 9);
    if (sym < 280) return code(sym - 256, 7);
    return code(0xC0 + (sym - 280), 8);
  }
  craft &fixed_dist(int d) { return code(d, 5); }
  bytes done() {
    align();
    return out;
  }
};

// The code-length code used by 'dynamic_header()': 4 bits for 0 to 12 and 5
// bits for 13 to 18, which is complete.
inline std::vector<int> craft_cl_lengths() {
  std::vector<int> l(19);
  for (int i = 0; i < 19; ++i) l[i] = i <= 12 ? 4 : 5;
  return l;
}

inline constexpr int craft_cl_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// A dynamic block header: counts, all 19 code-length code lengths (cl, or the
// default), then the literal/length and distance lengths, one symbol each.
// hlit/hdist give the counts as sent when they differ from the list sizes.
inline void dynamic_header(craft &c, bool final, const std::vector<int> &lit,
                           const std::vector<int> &dist, std::vector<int> cl = {}) {
  if (cl.empty()) cl = craft_cl_lengths();
  c.put(final, 1).put(2, 2);
  c.put(static_cast<std::uint32_t>(lit.size() - 257), 5);
  c.put(static_cast<std::uint32_t>(dist.size() - 1), 5);
  c.put(15, 4);
  for (int i = 0; i < 19; ++i) c.put(static_cast<std::uint32_t>(cl[craft_cl_order[i]]), 3);
  auto cl_codes = canonical_codes(cl);
  for (int len : lit) c.code(cl_codes[len], cl[len]);
  for (int len : dist) c.code(cl_codes[len], cl[len]);
}

// Emit symbol sym of the code with the given lengths.
inline void put_sym(craft &c, const std::vector<int> &lengths, int sym) {
  c.code(canonical_codes(lengths)[sym], lengths[sym]);
}

// The zlib framing around raw DEFLATE data (the trailer is not checked by the
// bounded decoder, so none is added unless asked).
inline bytes zlib_wrap(const bytes &raw) {
  bytes z = {0x78, 0x9C};
  z.insert(z.end(), raw.begin(), raw.end());
  return z;
}

}  // namespace quire_test
