// The Huffman-coded parts of a DEFLATE block (RFC 1951, section 3.2.5 and
// 3.2.7): the symbols of a block's data and the code lengths of a dynamic
// block's header. Both decoders of the library share them.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/huff_table.h"

namespace quire {

// The destination of a decode: out_count bytes written so far of out_cap.
struct inflate_out {
  unsigned char *out = nullptr;
  std::uint64_t out_cap = 0;
  std::uint64_t out_count = 0;
};

// How a piece of a block ended. Every read is checked against the end of the
// input, and the first problem met in stream order is the one reported.
enum class inflate_result {
  end_of_block,  // symbol 256, or (for code lengths) all lengths read
  full,          // a literal or a match does not fit in the destination
  bad_symbol,    // a bit pattern that is no code, or symbol 286 or 287
  too_far,       // a distance beyond the bytes decoded so far
  bad_lengths,   // code lengths: no code found, repeat 16 first, or a repeat past the end
  bad_block,     // a block header that breaks the format (block type 3, a wrong NLEN, ...)
  short_input,   // the input ended before the piece was complete
};

// 'codes()' - decode the symbols of one block with the literal/length table
// lit and the distance table dist, up to and including its end-of-block.
// Literals and matches go to o (count_only: only counted, with no capacity
// limit). A match copies its bytes one after the other from distance bytes
// back, so an overlapping copy repeats the recent bytes.
template <bool count_only>
inflate_result codes(bit_reader &in, inflate_out &o, const huff_table &lit, const huff_table &dist);

// 'read_code_lengths()' - read n code lengths (n at most 316) with the
// code-length code cl into lengths: symbols 0 to 15 are lengths, 16 repeats
// the previous length 3 to 6 times, 17 gives 3 to 10 zeros and 18 gives 11 to
// 138 zeros. A repeat may run on from the literal/length lengths into the
// distance lengths but not past n. Result: end_of_block, bad_lengths or
// short_input.
inflate_result read_code_lengths(bit_reader &in, const huff_table &cl, std::uint8_t *lengths, int n);

}  // namespace quire
