// Greedy LZ77 matching over hash chains (RFC 1951 section 4).
//
// Every position p of a block whose bytes the hash reads (three, or four for
// the quick effort) lie inside it is inserted into the chain of their hash:
// d_head[h] holds the latest such position, and d_prev[p mod 32768] the one
// inserted before p with the same hash. Walking a chain thus visits earlier
// positions with the same hash, nearest first. The value 0 means no position;
// position 0 is inserted like the others but reads back as none, so it is
// never a match source. The quick effort leaves the positions inside a long
// match out of the chains.
#include "codec/deflate_match.h"

#include <bit>
#include <cstring>

namespace quire {

namespace {

constexpr std::uint32_t window = 32768;   // farthest distance + 1
constexpr std::uint32_t max_match = 258;  // longest match of the format
constexpr std::uint32_t min_match = 3;

// Blocks shorter than this clear the thorough chains they used position by
// position afterwards; longer ones clear the whole head table.
constexpr std::uint32_t small_block = 8192;

// 'insert()' - put position p, whose bytes hash to h, at the head of its chain.
inline void insert(d_chains &c, std::uint32_t p, std::uint32_t h) {
  c.d_prev[p % window] = c.d_head[h];
  c.d_head[h] = static_cast<std::uint16_t>(p);
}

// The hashes pick the chain of the bytes at a position (reach of them), and
// clear() puts every head slot back to 0 after a block of len bytes. d_prev
// needs no clearing: a chain walk reads d_prev only at positions of the
// current block, which set it when they were inserted, and no later position
// of the block overwrites it while it is within the window.

// 'thorough_hash' - one of 32768 chains. A short block clears the slots of
// the positions it inserted, a longer one the whole head table.
struct thorough_hash {
  static constexpr std::uint32_t reach = 3;  // bytes it reads
  std::uint32_t operator()(const unsigned char *p) const { return ((p[0] * 31u + p[1]) * 31u + p[2]) % 32768u; }
  void clear(d_chains &c, const unsigned char *block, std::uint32_t len) const {
    if (len < small_block) {
      for (std::uint32_t p = 0; p + min_match <= len; ++p) c.d_head[(*this)(block + p)] = 0;
    } else {
      std::memset(c.d_head, 0, sizeof c.d_head);
    }
  }
};

// 'quick_hash' - for the quick effort: one multiplication of the four bytes
// at a position read as one number, whose top bits pick one of 2^bits
// chains. Four bytes sort out most candidates that could only give a match
// of three, which rarely codes shorter than its literals. A short block
// takes fewer chains, so that the heads it uses stay in the nearest cache
// and are cleared at once (RFC 1951 section 4 leaves the hash to the
// compressor).
struct quick_hash {
  static constexpr std::uint32_t reach = 4;  // bytes it reads
  int bits;
  explicit quick_hash(std::uint32_t len) {
    bits = std::bit_width(len) + 1;
    bits = bits < 9 ? 9 : bits > 15 ? 15 : bits;
  }
  std::uint32_t operator()(const unsigned char *p) const {
    const std::uint32_t v = p[0] | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[3]} << 24);
    return (v * 2654435761u) >> (32 - bits);
  }
  void clear(d_chains &c, const unsigned char *, std::uint32_t) const {
    std::memset(c.d_head, 0, sizeof c.d_head[0] << bits);
  }
};

// 'equal_run()' - how many of the first max bytes at a and b are equal,
// counted eight at a time.
inline std::uint32_t equal_run(const unsigned char *a, const unsigned char *b,
                               std::uint32_t max) {
  std::uint32_t k = 0;
  while (k + 8 <= max) {
    std::uint64_t x, y;
    std::memcpy(&x, a + k, 8);
    std::memcpy(&y, b + k, 8);
    if (std::uint64_t d = x ^ y) {
      if constexpr (std::endian::native == std::endian::little)
        return k + static_cast<std::uint32_t>(std::countr_zero(d) >> 3);
      else
        return k + static_cast<std::uint32_t>(std::countl_zero(d) >> 3);
    }
    k += 8;
  }
  while (k < max && a[k] == b[k]) k++;
  return k;
}

// The limits of one effort (see match_effort).
struct effort_limits {
  int max_chain;             // candidates examined per search
  std::uint32_t nice;        // a match this long ends the search
  std::uint32_t max_insert;  // a longer match enters only its first position
};
constexpr effort_limits thorough_limits{128, max_match, max_match};
constexpr effort_limits quick_limits{16, 32, 16};

// 'tokenize_with()' - greedy matching: the longest match at a position (up
// to the effort's limits) is taken at once, with no look at the next
// position. hash picks the chain of the bytes at a position.
template <effort_limits limits, class Hash>
std::size_t tokenize_with(const unsigned char *block, std::uint32_t len, d_token *tokens, d_chains &chains,
                          Hash hash) {
  // No history from an earlier block: the heads are all 0 on entry, and
  // cleared again on the way out.
  std::uint16_t *const d_head = chains.d_head;
  std::uint16_t *const d_prev = chains.d_prev;

  std::size_t n = 0;
  std::uint32_t i = 0;
  while (i < len) {
    if (i + Hash::reach <= len) {
      const unsigned char *cur = block + i;
      std::uint32_t h = hash(cur);
      std::uint32_t limit = i >= window ? i - window : 0;
      std::uint32_t f = d_head[h];
      std::uint32_t best = 0, dist = 0;
      // Position i enters its chain now; the walk below starts from the
      // entry before it and never reads d_prev[i mod 32768], which held a
      // position outside the window.
      insert(chains, i, h);

      if (f > limit) {
        // Walk the chain, nearest first. Only a strictly longer match
        // replaces the best one, so among equal lengths the nearest wins; a
        // candidate can be longer only when it agrees at offset best, which
        // is tested first. The walk ends at the window's edge, after
        // max_chain candidates, or when the match is long enough.
        std::uint32_t max_len = len - i < max_match ? len - i : max_match;
        const std::uint32_t enough = max_len < limits.nice ? max_len : limits.nice;
        int chain = limits.max_chain;
        do {
          const unsigned char *m = block + f;
          if (m[best] == cur[best]) {
            // A match of at least three bytes (the chains mix prefixes of
            // one hash) that is longer than the best one.
            std::uint32_t l = equal_run(m, cur, max_len);
            if (l > best && l >= min_match) {
              best = l;
              dist = i - f;
              if (l >= enough) break;
            }
          }
          if (--chain == 0) break;
          f = d_prev[f % window];
        } while (f > limit);
      }

      if (best >= min_match) {
        tokens[n++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(dist)};
        // The positions the match covers enter the chains while the bytes
        // the hash reads lie inside the block (for a short enough match).
        if (best <= limits.max_insert) {
          std::uint32_t end = i + best;
          std::uint32_t stop = len - Hash::reach + 1;  // first position the hash cannot read
          if (end > stop) end = stop;
          for (std::uint32_t p = i + 1; p < end; p++) insert(chains, p, hash(block + p));
        }
        i += best;
        continue;
      }
    }
    tokens[n++] = {0, block[i]};
    i++;
  }
  hash.clear(chains, block, len);
  return n;
}

}  // namespace

std::size_t d_tokenize(const unsigned char *block, std::uint32_t len, d_token *tokens, d_chains &chains,
                       match_effort effort) {
  if (effort == match_effort::quick)
    return tokenize_with<quick_limits>(block, len, tokens, chains, quick_hash(len));
  return tokenize_with<thorough_limits>(block, len, tokens, chains, thorough_hash{});
}

}  // namespace quire
