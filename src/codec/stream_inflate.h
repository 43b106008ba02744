// qv_inflate: the decoder of raw DEFLATE streams (RFC 1951) into a buffer of
// fixed capacity; declared in quire.h.
#pragma once

#include <cstdint>

namespace quire {

// 'stream_inflate()' - decode the raw DEFLATE stream src[0, src_len) into
// dst, at most cap bytes: the decoded length, or -1 on any fault (dst then
// holds what was written before it). Incomplete codes are taken: a missing
// code word fails only when the data uses it.
std::int64_t stream_inflate(const unsigned char *src, std::uint64_t src_len, unsigned char *dst,
                            std::uint64_t cap);

}  // namespace quire
