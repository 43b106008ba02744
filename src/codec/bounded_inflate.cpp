// inflate_decompress: decodes a zlib-format stream into a buffer of fixed
// capacity, every read and write bounded.
//
// Of the RFC 1950 framing only what decoding needs is tested: the compression
// method in the low four bits of the first byte must be 8 (DEFLATE) and the
// preset-dictionary bit (0x20 of the second byte) must be clear. The window
// size, the header check bits and the Adler-32 trailer are not looked at.
//
// Results: -1 when the input ends early, when the destination is too small,
// or when the call is refused; 0 with the decoded length when the final block
// ends, and also 0 with the length decoded up to the fault when the data
// breaks the format.
#include "codec/bounded_inflate.h"

#include <cstring>

#include "codec/huff_table.h"
#include "quire.h"

namespace quire {

namespace {

// 'stored()' - copy a stored block (RFC 1951, section 3.2.4): after the
// header's byte boundary come LEN and its one's complement NLEN, two bytes
// each, least significant first, then LEN bytes.
inflate_result stored(bd_state &s) {
  bit_align(s.in);
  bit_reader &r = s.in;
  if (r.in_len - r.in_pos < 4) return inflate_result::short_input;
  const unsigned char *p = r.in + r.in_pos;
  if (p[2] != static_cast<unsigned char>(~p[0]) || p[3] != static_cast<unsigned char>(~p[1]))
    return inflate_result::bad_block;
  const std::uint64_t len = p[0] | static_cast<std::uint64_t>(p[1]) << 8;
  r.in_pos += 4;
  if (r.in_len - r.in_pos < len) return inflate_result::short_input;
  if (!s.count_only) {
    if (len > s.dst.out_cap - s.dst.out_count) return inflate_result::full;
    if (len != 0) std::memcpy(s.dst.out + s.dst.out_count, r.in + r.in_pos, len);
  }
  s.dst.out_count += len;
  r.in_pos += len;
  return inflate_result::end_of_block;
}

// 'block_codes()' - the symbols of a block, counted or stored.
inflate_result block_codes(bd_state &s, const bd_huffman &lit, const bd_huffman &dist) {
  return s.count_only ? codes<true>(s.in, s.dst, lit, dist) : codes<false>(s.in, s.dst, lit, dist);
}

// 'usable()' - whether a built literal/length or distance code may be used:
// complete, empty, or a single code of one bit (the one incomplete code that
// a sensible compressor sends, for a block with a single symbol).
bool usable(const bd_huffman &t, int spare, int n) {
  if (spare < 0) return false;
  return spare == 0 || n == t.count[0] + t.count[1];
}

// 'dynamic()' - a block with its own codes (RFC 1951, section 3.2.7): the
// numbers of literal/length, distance and code-length codes, the code-length
// code's lengths (3 bits each, in deflate_cl_order), then the other codes'
// lengths coded with it, then the data.
inflate_result dynamic(bd_state &s) {
  bit_reader &r = s.in;
  bit_refill(r);
  const int n_lit = 257 + static_cast<int>(bit_take(r, 5));
  const int n_dist = 1 + static_cast<int>(bit_take(r, 5));
  const int n_code = 4 + static_cast<int>(bit_take(r, 4));
  if (bit_overrun(r)) return inflate_result::short_input;
  if (n_lit > 286 || n_dist > 30) return inflate_result::bad_block;

  // The code-length code must be complete (or empty: then nothing decodes).
  std::uint8_t lengths[286 + 30] = {};
  std::uint8_t cl_lengths[19] = {};
  for (int i = 0; i < n_code; ++i) {
    bit_refill(r);
    cl_lengths[deflate_cl_order[i]] = static_cast<std::uint8_t>(bit_take(r, 3));
  }
  if (bit_overrun(r)) return inflate_result::short_input;
  bd_huffman lit;
  if (construct(lit, cl_lengths, 19, huff_alphabet::code_length) != 0) return inflate_result::bad_block;

  inflate_result res = read_code_lengths(r, lit, lengths, n_lit + n_dist);
  if (res != inflate_result::end_of_block) return res;

  // Without a code for end-of-block the block could never end.
  if (lengths[256] == 0) return inflate_result::bad_block;

  bd_huffman dist;
  if (!usable(lit, construct(lit, lengths, n_lit, huff_alphabet::litlen), n_lit))
    return inflate_result::bad_block;
  if (!usable(dist, construct(dist, lengths + n_lit, n_dist, huff_alphabet::distance), n_dist))
    return inflate_result::bad_block;
  return block_codes(s, lit, dist);
}

// 'bd_run()' - the decode after the header checks; the result as
// inflate_decompress gives it.
std::int32_t bd_run(bd_state &s, std::uint64_t *out_len) {
  for (;;) {
    // Block header: BFINAL (1 bit), then BTYPE (2 bits).
    bit_refill(s.in);
    const std::uint32_t last = bit_take(s.in, 1);
    const std::uint32_t type = bit_take(s.in, 2);
    inflate_result res;
    if (bit_overrun(s.in))
      res = inflate_result::short_input;
    else if (type == 0)
      res = stored(s);
    else if (type == 1)
      res = block_codes(s, huff_fixed_litlen(), huff_fixed_distance());
    else if (type == 2)
      res = dynamic(s);
    else
      res = inflate_result::bad_block;

    switch (res) {
      case inflate_result::end_of_block:
        if (!last) continue;
        *out_len = s.dst.out_count;
        return 0;
      case inflate_result::short_input:
      case inflate_result::full:
        return -1;
      default:  // a data error: what was decoded before it stands
        *out_len = s.dst.out_count;
        return 0;
    }
  }
}

}  // namespace

}  // namespace quire

extern "C" QUIRE_API int32_t inflate_decompress(const unsigned char *src, uint64_t src_len,
                                                unsigned char *dst, uint64_t dst_cap,
                                                uint64_t *out_len) {
  using namespace quire;
  try {
    if (out_len == nullptr) return -1;
    *out_len = 0;

    // Refused calls: no room for the header, a capacity above the limit, a
    // method other than DEFLATE, or a preset dictionary.
    if (src == nullptr || src_len < 2 || dst_cap > bd_max_capacity) return -1;
    if ((src[0] & 0x0F) != 8 || (src[1] & 0x20) != 0) return -1;
    const bool count_only = dst == bd_count_only();
    if (!count_only && dst == nullptr && dst_cap != 0) return -1;

    bd_state s;
    s.count_only = count_only;
    s.dst.out = count_only ? nullptr : dst;
    s.dst.out_cap = dst_cap;
    bit_init(s.in, src + 2, src_len - 2);
    return bd_run(s, out_len);
  } catch (...) {
    return -1;
  }
}
