// A small, slow reader of the compressor's output for the tests: it takes a
// zlib stream of dynamic-Huffman blocks apart into its blocks and their
// tokens, so that tests can see how the input was coded, not just that it
// decodes. Canonical codes are decoded bit by bit from the counts of each
// length (RFC 1951 section 3.2.2).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/deflate_match.h"
#include "quire.h"

namespace quire_test {

// The input goes in a heap block of its exact size, so that a sanitizer
// build catches any read past its end.
inline std::string deflate(const std::string &in) {
  std::vector<unsigned char> exact(in.begin(), in.end());
  unsigned char *out = nullptr;
  std::uint64_t out_len = 0;
  std::int64_t r = qv_deflate(exact.data(), exact.size(), &out, &out_len);
  EXPECT_EQ(r, 0);
  if (r != 0 || out == nullptr) return {};
  std::string s(reinterpret_cast<char *>(out), out_len);
  std::free(out);
  return s;
}

struct read_block {
  bool final = false;
  int hlit = 0, hdist = 0, hclen = 0;  // the header counts as sent
  std::vector<quire::d_token> tokens;
  std::size_t out_bytes = 0;  // bytes the block decodes to
};

struct read_stream {
  std::vector<read_block> blocks;
  std::string data;        // the decoded bytes
  std::uint32_t adler = 0; // the checksum as stored
};

namespace detail {

struct bits_in {
  const std::string &s;
  std::size_t pos = 0;
  int bit_pos = 0;

  int bit() {
    if (pos >= s.size()) throw std::runtime_error("stream ends early");
    int b = (static_cast<unsigned char>(s[pos]) >> bit_pos) & 1;
    if (++bit_pos == 8) bit_pos = 0, pos++;
    return b;
  }
  unsigned bits(int n) {
    unsigned v = 0;
    for (int i = 0; i < n; i++) v |= static_cast<unsigned>(bit()) << i;
    return v;
  }
  void align() {
    if (bit_pos) bit_pos = 0, pos++;
  }
};

// Symbols by canonical order and the number of codes of each length.
struct code_table {
  int count[16] = {};
  std::vector<int> symbols;

  explicit code_table(const std::vector<int> &lens) {
    for (int l : lens) count[l]++;
    count[0] = 0;
    // The code must be complete (Kraft sum 1): the compressor never sends an
    // incomplete or over-subscribed one.
    long left = 1;
    for (int l = 1; l < 16; l++) {
      left = 2 * left - count[l];
      if (left < 0) throw std::runtime_error("over-subscribed code");
    }
    if (left != 0) throw std::runtime_error("incomplete code");
    for (int l = 1; l < 16; l++)
      for (std::size_t s = 0; s < lens.size(); s++)
        if (lens[s] == l) symbols.push_back(static_cast<int>(s));
  }

  int decode(bits_in &in) const {
    int code = 0, first = 0, index = 0;
    for (int l = 1; l < 16; l++) {
      code |= in.bit();
      if (code - first < count[l]) return symbols[index + code - first];
      index += count[l];
      first = (first + count[l]) << 1;
      code <<= 1;
    }
    throw std::runtime_error("bad code");
  }
};

}  // namespace detail

// 'read_zlib()' - take a stream apart; throws std::runtime_error on anything
// the compressor should never write, and when bytes follow the checksum.
inline read_stream read_zlib(const std::string &s) {
  static const int len_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                   31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  static const int len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                    2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  static const int order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

  read_stream out;
  detail::bits_in in{s};
  if (in.bits(8) != 0x78 || in.bits(8) != 0x01) throw std::runtime_error("bad header");
  for (;;) {
    read_block b;
    b.final = in.bit() != 0;
    if (in.bits(2) != 2) throw std::runtime_error("not a dynamic block");
    b.hlit = static_cast<int>(in.bits(5));
    b.hdist = static_cast<int>(in.bits(5));
    b.hclen = static_cast<int>(in.bits(4));

    std::vector<int> cl_lens(19, 0);
    for (int r = 0; r < b.hclen + 4; r++) cl_lens[order[r]] = static_cast<int>(in.bits(3));
    detail::code_table cl(cl_lens);

    int n_lit = b.hlit + 257, n_dist = b.hdist + 1;
    std::vector<int> lens;
    while (static_cast<int>(lens.size()) < n_lit + n_dist) {
      int sym = cl.decode(in);
      int rep = 0, val = 0;
      if (sym < 16) {
        lens.push_back(sym);
        continue;
      }
      if (sym == 16) {
        if (lens.empty()) throw std::runtime_error("repeat without a length");
        val = lens.back();
        rep = 3 + static_cast<int>(in.bits(2));
      } else if (sym == 17) {
        rep = 3 + static_cast<int>(in.bits(3));
      } else {
        rep = 11 + static_cast<int>(in.bits(7));
      }
      lens.insert(lens.end(), rep, val);
    }
    if (static_cast<int>(lens.size()) != n_lit + n_dist)
      throw std::runtime_error("lengths overrun");
    detail::code_table lit(std::vector<int>(lens.begin(), lens.begin() + n_lit));
    detail::code_table dist(std::vector<int>(lens.begin() + n_lit, lens.end()));

    std::size_t start = out.data.size();
    for (;;) {
      int sym = lit.decode(in);
      if (sym < 256) {
        b.tokens.push_back({0, static_cast<std::uint16_t>(sym)});
        out.data.push_back(static_cast<char>(sym));
        continue;
      }
      if (sym == 256) break;
      int k = sym - 257;
      if (k >= 29) throw std::runtime_error("bad length symbol");
      int length = len_base[k] + static_cast<int>(in.bits(len_extra[k]));
      int j = dist.decode(in);
      if (j >= 30) throw std::runtime_error("bad distance code");
      int extra = j < 4 ? 0 : j / 2 - 1;
      int base = j < 4 ? j + 1 : (1 << (extra + 1)) + 1 + ((j & 1) << extra);
      int distance = base + static_cast<int>(in.bits(extra));
      if (static_cast<std::size_t>(distance) > out.data.size() - start)
        throw std::runtime_error("distance reaches before the block");
      b.tokens.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)});
      for (int c = 0; c < length; c++) out.data.push_back(out.data[out.data.size() - distance]);
    }
    b.out_bytes = out.data.size() - start;
    out.blocks.push_back(std::move(b));
    if (out.blocks.back().final) break;
  }
  in.align();
  for (int i = 0; i < 4; i++) out.adler = (out.adler << 8) | in.bits(8);
  if (in.pos != s.size()) throw std::runtime_error("bytes after the checksum");
  return out;
}

}  // namespace quire_test
