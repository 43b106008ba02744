// The Adler-32 checksum of the zlib format (RFC 1950 section 8.2).
#pragma once

#include <cstdint>

namespace quire {

// 'adler32()' - the checksum of n bytes: the sum of the bytes plus 1 (low 16
// bits) and the sum of those running sums (high 16 bits), both modulo 65521.
// The empty input gives 1.
std::uint32_t adler32(const unsigned char *p, std::uint64_t n);

}  // namespace quire
