// inflate_decompress: the bounded decoder of zlib-format streams (RFC 1950
// framing around RFC 1951 DEFLATE data); declared in quire.h.
#pragma once

#include <cstdint>

#include "codec/bit_reader.h"
#include "codec/huff_table.h"
#include "codec/inflate_codes.h"

namespace quire {

// The largest destination capacity a call accepts.
inline constexpr std::uint64_t bd_max_capacity = std::uint64_t{1} << 30;

// The destination pointer value that asks for a count-only run.
inline unsigned char *bd_count_only() { return reinterpret_cast<unsigned char *>(~std::uintptr_t{0}); }

// A code table of one block: counts per length and symbols in canonical
// order, with the lookup table that decodes them.
using bd_huffman = huff_table;

// The state of one call of inflate_decompress: the destination, and the input
// after the two header bytes.
struct bd_state {
  inflate_out dst;
  bool count_only = false;
  bit_reader in;
};

}  // namespace quire
