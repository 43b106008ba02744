// The blocks of a DEFLATE stream (RFC 1951, section 3.2.3), read one after
// the other up to the final one: stored blocks, blocks with the fixed code
// and blocks that bring their own codes. Both decoders of the library read
// their blocks here; they differ in which incomplete codes they take and in
// how they report.
#pragma once

#include "codec/bit_reader.h"
#include "codec/inflate_codes.h"

namespace quire {

// Which codes of a dynamic block a decoder takes. A Huffman code is complete
// when every bit pattern begins some code word; an incomplete one leaves
// patterns over, and an over-subscribed one has more code words than
// patterns (never taken).
enum class code_policy {
  // inflate_decompress: the code-length code complete (or empty: then nothing
  // decodes), a code for end-of-block, and the literal/length and distance
  // codes complete, empty, or a single code of one bit (the one incomplete
  // code that a sensible compressor sends, for a block with one symbol).
  strict,
  // qv_inflate: every code that is not over-subscribed; a missing code word
  // fails only when the data uses it.
  lenient,
};

// 'inflate_blocks()' - decode the blocks of the stream in into o, up to and
// including the final one. count_only: the bytes are counted, not written,
// and o's capacity does not bound them.
// Result: end_of_block when the final block has ended; else the first fault
// met in stream order (short_input, full, bad_block, bad_lengths, bad_symbol
// or too_far), with o.out_count the bytes decoded before it.
inflate_result inflate_blocks(bit_reader &in, inflate_out &o, code_policy policy, bool count_only);

}  // namespace quire
