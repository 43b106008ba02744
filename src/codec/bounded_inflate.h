// The bounded decoder of zlib-format streams (RFC 1950 framing around RFC
// 1951 DEFLATE data): inflate_decompress of quire.h, and the same decode for
// the library's own callers.
#pragma once

#include <cstdint>

namespace quire {

// The largest destination capacity a call accepts.
inline constexpr std::uint64_t bd_max_capacity = std::uint64_t{1} << 30;

// 'bounded_inflate()' - decode the zlib-format stream src[0, src_len) into
// dst, at most cap bytes (cap at most bd_max_capacity).
// Result: 0 with *out_len the decoded length when the final block ends, and
// also 0 with the length decoded up to the fault when the data breaks the
// format; -1 (with *out_len 0) when the input ends early, when dst is too
// small, or when the call is refused (no room for the header, cap above the
// limit, a method other than DEFLATE, a preset dictionary).
std::int32_t bounded_inflate(const unsigned char *src, std::uint64_t src_len, unsigned char *dst,
                             std::uint64_t cap, std::uint64_t *out_len);

// 'bounded_inflate_size()' - the same decode with nothing written: *size is
// the length the stream decodes to, under the results of bounded_inflate
// with a destination of any size.
std::int32_t bounded_inflate_size(const unsigned char *src, std::uint64_t src_len, std::uint64_t *size);

}  // namespace quire
