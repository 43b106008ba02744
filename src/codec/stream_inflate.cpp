// qv_inflate: decodes a raw DEFLATE stream, with no RFC 1950 header and no
// checksum, into a buffer of fixed capacity. The stream begins with its first
// block header; whatever follows the final block is ignored. Every fault gives
// -1, and the destination then holds what was written before it.
//
// Unlike inflate_decompress, it accepts incomplete Huffman codes (a missing
// code fails only when the data uses it) and does not ask that end-of-block
// have a code.
#include "codec/stream_inflate.h"

#include <cstring>

#include "quire.h"

namespace quire {

bool huff_build(huff_table &t, const std::uint8_t *lengths, int n, huff_alphabet a) {
  return construct(t, lengths, n, a) >= 0;
}

bool inflate_block_fixed(in_state &in, inflate_out &o) {
  return codes<false>(in, o, huff_fixed_litlen(), huff_fixed_distance()) ==
         inflate_result::end_of_block;
}

bool inflate_block_dynamic(in_state &in, inflate_out &o) {
  // Numbers of literal/length, distance and code-length codes.
  bit_refill(in);
  const int n_lit = 257 + static_cast<int>(bit_take(in, 5));
  const int n_dist = 1 + static_cast<int>(bit_take(in, 5));
  const int n_code = 4 + static_cast<int>(bit_take(in, 4));
  if (bit_overrun(in) || n_lit > 286 || n_dist > 30) return false;

  // The code-length code: 3 bits per length, in deflate_cl_order.
  std::uint8_t cl_lens[19] = {};
  for (int i = 0; i < n_code; ++i) {
    bit_refill(in);
    cl_lens[deflate_cl_order[i]] = static_cast<std::uint8_t>(bit_take(in, 3));
  }
  if (bit_overrun(in)) return false;
  huff_table lit;
  if (!huff_build(lit, cl_lens, 19, huff_alphabet::code_length)) return false;

  // The literal/length and distance code lengths, coded with it.
  std::uint8_t all_lens[286 + 30] = {};
  if (read_code_lengths(in, lit, all_lens, n_lit + n_dist) != inflate_result::end_of_block)
    return false;
  huff_table dist;
  if (!huff_build(lit, all_lens, n_lit, huff_alphabet::litlen)) return false;
  if (!huff_build(dist, all_lens + n_lit, n_dist, huff_alphabet::distance)) return false;
  return codes<false>(in, o, lit, dist) == inflate_result::end_of_block;
}

namespace {

// 'inflate_block_stored()' - copy a stored block: from the next byte
// boundary, LEN and its complement NLEN (two bytes each, least significant
// first), then LEN bytes.
bool inflate_block_stored(in_state &in, inflate_out &o) {
  bit_align(in);
  if (in.in_len - in.in_pos < 4) return false;
  const unsigned char *p = in.in + in.in_pos;
  const std::uint64_t len = p[0] | static_cast<std::uint64_t>(p[1]) << 8;
  const std::uint64_t nlen = p[2] | static_cast<std::uint64_t>(p[3]) << 8;
  in.in_pos += 4;
  if (nlen != (~len & 0xFFFF)) return false;
  if (in.in_len - in.in_pos < len || len > o.out_cap - o.out_count) return false;
  if (len != 0) std::memcpy(o.out + o.out_count, in.in + in.in_pos, len);
  in.in_pos += len;
  o.out_count += len;
  return true;
}

// 'qv_run()' - the blocks of the stream, up to the final one.
std::int64_t qv_run(in_state &in, inflate_out &o) {
  for (;;) {
    // Block header: BFINAL (1 bit), then BTYPE (2 bits).
    bit_refill(in);
    const std::uint32_t header = bit_take(in, 3);
    if (bit_overrun(in)) return -1;
    bool ok;
    switch (header >> 1) {
      case 0:
        ok = inflate_block_stored(in, o);
        break;
      case 1:
        ok = inflate_block_fixed(in, o);
        break;
      case 2:
        ok = inflate_block_dynamic(in, o);
        break;
      default:
        ok = false;
        break;
    }
    if (!ok) return -1;
    if (header & 1) return static_cast<std::int64_t>(o.out_count);
  }
}

}  // namespace

}  // namespace quire

extern "C" QUIRE_API int64_t qv_inflate(const unsigned char *src, uint64_t src_len, unsigned char *dst,
                                        uint64_t cap) {
  using namespace quire;
  try {
    if ((src == nullptr && src_len != 0) || (dst == nullptr && cap != 0)) return -1;
    in_state in;
    bit_init(in, src, src_len);
    inflate_out o;
    o.out = dst;
    o.out_cap = cap;
    return qv_run(in, o);
  } catch (...) {
    return -1;
  }
}
