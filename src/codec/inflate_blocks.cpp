// Reading the blocks of a DEFLATE stream. Each block begins with BFINAL (1
// bit) and BTYPE (2 bits): 0 a stored block, 1 the fixed code, 2 the block's
// own codes, 3 no block at all.
#include "codec/inflate_blocks.h"

#include <cstring>

#include "codec/deflate_tables.h"
#include "codec/huff_table.h"

namespace quire {

namespace {

// 'block_codes()' - the symbols of a block, counted or stored.
inflate_result block_codes(bit_reader &in, inflate_out &o, const huff_table &lit, const huff_table &dist,
                           bool count_only) {
  return count_only ? codes<true>(in, o, lit, dist) : codes<false>(in, o, lit, dist);
}

// 'stored()' - copy a stored block (RFC 1951, section 3.2.4): after the
// header's byte boundary come LEN and its one's complement NLEN, two bytes
// each, least significant first, then LEN bytes.
inflate_result stored(bit_reader &in, inflate_out &o, bool count_only) {
  bit_align(in);
  if (in.in_len - in.in_pos < 4) return inflate_result::short_input;
  const unsigned char *p = in.in + in.in_pos;
  if (p[2] != static_cast<unsigned char>(~p[0]) || p[3] != static_cast<unsigned char>(~p[1]))
    return inflate_result::bad_block;
  const std::uint64_t len = p[0] | static_cast<std::uint64_t>(p[1]) << 8;
  in.in_pos += 4;
  if (in.in_len - in.in_pos < len) return inflate_result::short_input;
  if (!count_only) {
    if (len > o.out_cap - o.out_count) return inflate_result::full;
    if (len != 0) std::memcpy(o.out + o.out_count, in.in + in.in_pos, len);
  }
  o.out_count += len;
  in.in_pos += len;
  return inflate_result::end_of_block;
}

// 'usable()' - whether a built literal/length or distance code of n lengths
// may be used under the policy; spare is what construct() returned.
bool usable(const huff_table &t, int spare, int n, code_policy policy) {
  if (spare < 0) return false;  // over-subscribed
  if (policy == code_policy::lenient || spare == 0) return true;
  return n == t.count[0] + t.count[1];  // a single code of one bit
}

// 'dynamic()' - a block with its own codes (RFC 1951, section 3.2.7): the
// numbers of literal/length, distance and code-length codes, the code-length
// code's lengths (3 bits each, in deflate_cl_order), then the other codes'
// lengths coded with it, then the data.
inflate_result dynamic(bit_reader &in, inflate_out &o, code_policy policy, bool count_only) {
  bit_refill(in);
  const int n_lit = 257 + static_cast<int>(bit_take(in, 5));
  const int n_dist = 1 + static_cast<int>(bit_take(in, 5));
  const int n_code = 4 + static_cast<int>(bit_take(in, 4));
  if (bit_overrun(in)) return inflate_result::short_input;
  if (n_lit > 286 || n_dist > 30) return inflate_result::bad_block;

  // The code-length code.
  std::uint8_t cl_lengths[19] = {};
  for (int i = 0; i < n_code; ++i) {
    bit_refill(in);
    cl_lengths[deflate_cl_order[i]] = static_cast<std::uint8_t>(bit_take(in, 3));
  }
  if (bit_overrun(in)) return inflate_result::short_input;
  huff_table lit;
  const int cl_spare = construct(lit, cl_lengths, 19, huff_alphabet::code_length);
  if (cl_spare < 0 || (policy == code_policy::strict && cl_spare != 0)) return inflate_result::bad_block;

  // The literal/length and distance code lengths, coded with it.
  std::uint8_t lengths[286 + 30] = {};
  const inflate_result res = read_code_lengths(in, lit, lengths, n_lit + n_dist);
  if (res != inflate_result::end_of_block) return res;

  // Without a code for end-of-block the block could never end.
  if (policy == code_policy::strict && lengths[256] == 0) return inflate_result::bad_block;

  huff_table dist;
  if (!usable(lit, construct(lit, lengths, n_lit, huff_alphabet::litlen), n_lit, policy))
    return inflate_result::bad_block;
  if (!usable(dist, construct(dist, lengths + n_lit, n_dist, huff_alphabet::distance), n_dist, policy))
    return inflate_result::bad_block;
  return block_codes(in, o, lit, dist, count_only);
}

}  // namespace

inflate_result inflate_blocks(bit_reader &in, inflate_out &o, code_policy policy, bool count_only) {
  for (;;) {
    bit_refill(in);
    const std::uint32_t last = bit_take(in, 1);
    const std::uint32_t type = bit_take(in, 2);
    if (bit_overrun(in)) return inflate_result::short_input;
    inflate_result res;
    switch (type) {
      case 0:
        res = stored(in, o, count_only);
        break;
      case 1:
        res = block_codes(in, o, huff_fixed_litlen(), huff_fixed_distance(), count_only);
        break;
      case 2:
        res = dynamic(in, o, policy, count_only);
        break;
      default:
        res = inflate_result::bad_block;
        break;
    }
    if (res != inflate_result::end_of_block || last) return res;
  }
}

}  // namespace quire
