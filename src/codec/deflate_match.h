// The greedy match finder of the DEFLATE compressor: hash chains over the
// prefixes of one block.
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

// The hash chains of the match finder: d_head[h] the latest position whose
// three bytes hash to h, d_prev[p mod 32768] the one inserted before p with
// the same hash. Positions of a block are below 65536, so 16 bits hold them
// and the chains stay in the fast caches. Each compression in progress needs
// chains of its own: threads that compress at the same time each hold one.
// Between blocks every d_head slot is 0 (no position); d_prev is only read
// where the block has written it.
//
// The quick effort keeps chains of its own, q_head and q_prev, whose entries
// are q_base plus a position: when a block ends q_base moves on by 65536, and
// every older entry then reads as no position, so nothing is cleared between
// blocks. q_head is zeroed only as far as blocks have used it (q_ready
// entries) and q_prev, like d_prev, never. Nothing is zeroed on construction
// beyond d_head.
struct d_chains {
  std::uint16_t d_head[32768] = {};
  std::uint16_t d_prev[32768];
  std::uint32_t q_head[32768];
  std::uint32_t q_prev[32768];
  std::uint32_t q_base = 0;
  std::uint32_t q_ready = 0;
  d_chains() noexcept {}
};

// How hard the match finder looks. thorough: up to 128 candidates a
// position, until a match of 258 bytes; every position a match covers enters
// the chains. quick: where time counts more than the last per cent of size:
// chains of four-byte prefixes, up to 16 candidates, until a match of 32
// bytes, and a match longer than 16 bytes enters only its first position into
// the chains (on PDF object text its streams are no longer than the thorough
// ones).
enum class match_effort : std::uint8_t { thorough, quick };

// How many tokens each symbol of the literal/length alphabet (0 to 285) and of
// the distance alphabet (0 to 29) codes.
struct d_counts {
  std::uint32_t lit[286];
  std::uint32_t dist[30];
};

// 'd_tokenize()' - cut a block of len bytes (0 to 65536) into literals and
// matches, into tokens (room for len tokens), with the hash chains of chains,
// and add each token's symbols to counts. Every block starts without
// history: a match never reaches into earlier data. Returns the number of
// tokens.
std::size_t d_tokenize(const unsigned char *block, std::uint32_t len, d_token *tokens, d_chains &chains,
                       d_counts &counts, match_effort effort = match_effort::thorough);

}  // namespace quire
