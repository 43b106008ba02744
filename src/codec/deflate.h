// The DEFLATE compressor: zlib-format streams (RFC 1950) of dynamic-Huffman
// DEFLATE blocks (RFC 1951), one block per 64 KiB of input.
#pragma once

#include <cstdint>
#include <cstring>
#include <bit>

#include "codec/deflate_match.h"
#include "codec/huffman.h"
#include "core/heap_block.h"

namespace quire {

// What one compression in progress works with: the match finder's hash
// chains and room for a block's tokens. A thread that compresses holds one
// of its own and may use it for one compression after another; no two
// compressions may share one at the same time.
struct deflate_state {
  d_chains chains;
  heap_block<d_token> tokens;  // room for token_room tokens
  std::size_t token_room = 0;
  // Not value-initialized as a whole: the chains zero only what they must.
  deflate_state() noexcept {}
};

// 'deflate_zlib()' - compress src[0, src_len) into a new zlib-format stream
// of dynamic-Huffman blocks, one per 64 KiB of input: the stream, with its
// length in *out_len, or an empty block when the heap runs out. src may be
// null when src_len is 0. The thorough effort gives the stream qv_deflate
// gives; the quick one (see match_effort) one of about its length in a part
// of the time. The first form works with state (the caller's, one per thread);
// the second with a state of its own, so that calls of it may run in several
// threads at once.
heap_block<unsigned char> deflate_zlib(const unsigned char *src, std::uint64_t src_len, std::uint64_t *out_len,
                                       deflate_state &state, match_effort effort = match_effort::thorough);
heap_block<unsigned char> deflate_zlib(const unsigned char *src, std::uint64_t src_len, std::uint64_t *out_len);

// The output under construction. Bits fill each byte from its least
// significant end (RFC 1951 section 3.1.1).
struct d_stream {
  std::uint64_t acc = 0;   // pending bits; the oldest is bit 0
  std::int32_t nbits = 0;  // number of pending bits: 0 to 7 between calls of ds_put
  heap_block<unsigned char> data;  // receives the output
  std::uint64_t len = 0;           // bytes written so far
  std::uint64_t cap = 0;           // size of data in bytes
};

// The first output block; it doubles whenever it is full.
inline constexpr std::uint64_t d_first_cap = 1048576;

// 'ds_spill()' - store the pending whole bytes one at a time, doubling the
// output block when it is full. Throws std::bad_alloc, with the block and its
// content kept, when the heap cannot supply a larger one.
void ds_spill(d_stream &s);

// 'ds_put()' - append the low n bits of value (n at most 56, no bit set at or
// above bit n), least significant first.
inline void ds_put(d_stream &s, std::uint64_t value, int n) {
  s.acc |= value << s.nbits;
  s.nbits += n;
  if (s.len + 8 <= s.cap) {
    // Room for the whole accumulator: store all eight bytes and keep the
    // count of whole ones; the stale tail is overwritten by the next store.
    unsigned char *p = s.data.get() + s.len;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(p, &s.acc, 8);
    } else {
      for (int k = 0; k < 8; k++) p[k] = static_cast<unsigned char>(s.acc >> (8 * k));
    }
    int bytes = s.nbits >> 3;
    s.len += static_cast<std::uint64_t>(bytes);
    s.acc >>= 8 * bytes;  // bytes is at most 7: nbits stays below 64
    s.nbits &= 7;
  } else {
    ds_spill(s);
  }
}

// 'd_emit_block()' - append one complete dynamic-Huffman block holding the
// len bytes (0 to 65536) at block, matched with state at the given effort;
// last sets its final-block flag. Throws std::bad_alloc when the token array
// or a larger output block cannot be had.
void d_emit_block(d_stream &s, const unsigned char *block, std::uint64_t len, int last, deflate_state &state,
                  match_effort effort = match_effort::thorough);

}  // namespace quire
