// qv_inflate: the decoder of raw DEFLATE streams (RFC 1951) into a buffer of
// fixed capacity; declared in quire.h.
#pragma once

#include "codec/bit_reader.h"
#include "codec/huff_table.h"
#include "codec/inflate_codes.h"

namespace quire {

// The input of one call: the bytes, the next byte to load and the pending
// bits. Nothing of it outlives the call.
using in_state = bit_reader;

// 'huff_build()' - build t from n code lengths; false when they over-subscribe
// the code. Incomplete codes are kept: their missing codes fail only when
// they occur in the data.
bool huff_build(huff_table &t, const std::uint8_t *lengths, int n, huff_alphabet a);

// 'inflate_block_fixed()' - decode a block with the fixed code into o; true
// when its end-of-block was reached, false on any fault.
bool inflate_block_fixed(in_state &in, inflate_out &o);

// 'inflate_block_dynamic()' - read a dynamic block's codes and decode the
// block into o; true when its end-of-block was reached, false on any fault.
bool inflate_block_dynamic(in_state &in, inflate_out &o);

}  // namespace quire
