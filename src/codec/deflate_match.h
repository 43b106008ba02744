// The greedy match finder of the DEFLATE compressor: hash chains over the
// three-byte prefixes of one block.
#pragma once

#include <cstddef>
#include <cstdint>

namespace quire {

// One coded item of a block.
struct d_token {
  std::uint16_t length;  // 0 for a literal, else the match length, 3 to 258
  std::uint16_t value;   // the literal byte, or the match distance, 1 to 32767
};

// The longest block the match finder takes.
inline constexpr std::uint32_t d_block_size = 65536;

// 'd_tokenize()' - cut a block of len bytes (0 to 65536) into literals and
// matches, into tokens (room for len tokens). Every block starts without
// history: a match never reaches into earlier data. Uses the process-wide hash
// chains, so calls must not overlap. Returns the number of tokens.
std::size_t d_tokenize(const unsigned char *block, std::uint32_t len, d_token *tokens);

}  // namespace quire
