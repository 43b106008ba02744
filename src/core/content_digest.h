// A 128-bit digest of a block of bytes, for identifiers derived from a
// file's content. Not a cryptographic hash: it tells documents apart, it does
// not withstand someone who builds two files to collide.
#pragma once

#include <array>
#include <cstdint>

namespace quire {

// 'content_digest()' - 16 bytes that depend on every byte of data[0, len);
// the same bytes always give the same digest. Reads the data once, 32 bytes
// a step, at several gigabytes a second.
std::array<std::uint8_t, 16> content_digest(const unsigned char *data, std::uint64_t len);

}  // namespace quire
