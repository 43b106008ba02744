// qv_inflate: decodes a raw DEFLATE stream, with no RFC 1950 header and no
// checksum, into a buffer of fixed capacity. The stream begins with its first
// block header; whatever follows the final block is ignored. Every fault gives
// -1, and the destination then holds what was written before it.
//
// Unlike inflate_decompress, it accepts incomplete Huffman codes (a missing
// code fails only when the data uses it) and does not ask that end-of-block
// have a code.
#include "codec/stream_inflate.h"

#include "codec/bit_reader.h"
#include "codec/inflate_blocks.h"
#include "quire.h"

namespace quire {

std::int64_t stream_inflate(const unsigned char *src, std::uint64_t src_len, unsigned char *dst,
                            std::uint64_t cap) {
  if ((src == nullptr && src_len != 0) || (dst == nullptr && cap != 0)) return -1;
  bit_reader in;
  bit_init(in, src, src_len);
  inflate_out o;
  o.out = dst;
  o.out_cap = cap;
  if (inflate_blocks(in, o, code_policy::lenient, false) != inflate_result::end_of_block) return -1;
  return static_cast<std::int64_t>(o.out_count);
}

}  // namespace quire

extern "C" QUIRE_API int64_t qv_inflate(const unsigned char *src, uint64_t src_len, unsigned char *dst,
                                        uint64_t cap) {
  try {
    return quire::stream_inflate(src, src_len, dst, cap);
  } catch (...) {
    return -1;
  }
}
