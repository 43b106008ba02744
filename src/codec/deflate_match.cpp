// Greedy LZ77 matching over hash chains (RFC 1951 section 4).
//
// Every position p of a block whose bytes the hash reads (three, or four for
// the quick effort) lie inside it is inserted into the chain of their hash:
// d_head[h] holds the latest such position, and d_prev[p mod 32768] the one
// inserted before p with the same hash (q_head and q_prev for the quick
// effort, see d_chains). Walking a chain thus visits earlier positions with
// the same hash, nearest first. The value 0 means no position; position 0 is
// inserted like the others but reads back as none, so it is never a match
// source. The quick effort leaves the positions inside a long match out of
// the chains.
#include "codec/deflate_match.h"

#include "codec/deflate_tables.h"

#include <bit>
#include <cstdint>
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

// Candidates the thorough effort examines per search.
constexpr int thorough_chain = 128;

// 'tokenize_thorough()' - greedy matching: the longest match at a position
// (of thorough_chain candidates at most) is taken at once, with no look at
// the next position.
std::size_t tokenize_thorough(const unsigned char *block, std::uint32_t len, d_token *tokens, d_chains &chains,
                              d_counts &counts) {
  using Hash = thorough_hash;
  const Hash hash;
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
        // thorough_chain candidates, or when the match is long enough.
        std::uint32_t max_len = len - i < max_match ? len - i : max_match;
        int chain = thorough_chain;
        do {
          const unsigned char *m = block + f;
          if (m[best] == cur[best]) {
            // A match of at least three bytes (the chains mix prefixes of
            // one hash) that is longer than the best one.
            std::uint32_t l = equal_run(m, cur, max_len);
            if (l > best && l >= min_match) {
              best = l;
              dist = i - f;
              if (l >= max_len) break;
            }
          }
          if (--chain == 0) break;
          f = d_prev[f % window];
        } while (f > limit);
      }

      if (best >= min_match) {
        tokens[n++] = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(dist)};
        counts.lit[257 + deflate_len_index[best]]++;
        counts.dist[deflate_dist_code(dist)]++;
        // The positions the match covers enter the chains while the bytes
        // the hash reads lie inside the block.
        std::uint32_t end = i + best;
        const std::uint32_t stop = len - Hash::reach + 1;  // first position the hash cannot read
        if (end > stop) end = stop;
        for (std::uint32_t p = i + 1; p < end; p++) insert(chains, p, hash(block + p));
        i += best;
        continue;
      }
    }
    tokens[n++] = {0, block[i]};
    counts.lit[block[i]]++;
    i++;
  }
  hash.clear(chains, block, len);
  return n;
}

// The quick effort: up to 16 candidates, until a match of 32 bytes; a match
// longer than 16 enters only its first position into the chains.
constexpr int quick_chain = 16;
constexpr std::uint32_t quick_nice = 32;
constexpr std::uint32_t quick_max_insert = 16;

// 'load4()' - the four bytes at p as one number, the first one lowest.
inline std::uint32_t load4(const unsigned char *p) {
  std::uint32_t v;
  std::memcpy(&v, p, 4);
  if constexpr (std::endian::native == std::endian::big)
    v = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
  return v;
}

// 'quick_chains' - the quick effort's view of d_chains: one multiplication of
// the four bytes at a position, whose top bits pick one of 2^bits chains.
// Four bytes sort out the candidates that could only give a match of three,
// which rarely codes shorter than its literals. A short block takes fewer
// chains, so that the heads it uses stay in the nearest cache (RFC 1951
// section 4 leaves the hash to the compressor). Entries are base plus a
// position; base is a multiple of 65536, so an entry and its position share
// their slot in q_prev, and the entries of earlier blocks are all at or below
// base: no position.
struct quick_chains {
  d_chains &c;
  int shift;  // 32 - bits
  std::uint32_t base;

  quick_chains(d_chains &chains, std::uint32_t len) : c(chains) {
    int bits = std::bit_width(len) + 1;
    bits = bits < 9 ? 9 : bits > 15 ? 15 : bits;
    shift = 32 - bits;
    if (c.q_base > UINT32_MAX - d_block_size) {
      // No room for this block's entries above the old ones: start again.
      std::memset(c.q_head, 0, sizeof c.q_head[0] * c.q_ready);
      c.q_base = 0;
    }
    if (c.q_base == 0) c.q_base = d_block_size;  // above the zeroed entries
    const std::uint32_t used = std::uint32_t{1} << bits;
    if (c.q_ready < used) {
      std::memset(c.q_head + c.q_ready, 0, sizeof c.q_head[0] * (used - c.q_ready));
      c.q_ready = used;
    }
    base = c.q_base;
  }
  // Every entry of this block reads as no position once it is done.
  ~quick_chains() { c.q_base = base + d_block_size; }

  std::uint32_t hash(std::uint32_t four) const { return (four * 2654435761u) >> shift; }
  // 'insert()' - put position p at the head of chain h; the former head.
  std::uint32_t insert(std::uint32_t p, std::uint32_t h) const {
    const std::uint32_t f = c.q_head[h];
    c.q_prev[p % window] = f;
    c.q_head[h] = base + p;
    return f;
  }
};

// 'tokenize_quick()' - greedy matching like tokenize_thorough() for the quick
// effort. A candidate is taken only when its first four bytes are the ones
// at the position, so every match is at least four bytes long. in_window:
// the block is no longer than the window, so that every earlier position of
// it is in reach.
template <bool in_window>
std::size_t tokenize_quick(const unsigned char *block, std::uint32_t len, d_token *tokens, d_chains &chains,
                           d_counts &counts) {
  quick_chains q(chains, len);
  const std::uint32_t base = q.base;
  const std::uint32_t hashed = len >= 4 ? len - 3 : 0;  // positions whose four bytes lie in the block
  d_token *out = tokens;
  auto literal = [&](unsigned char c) {
    *out++ = {0, c};
    counts.lit[c]++;
  };
  std::uint32_t i = 0;
  while (i < hashed) {
    const unsigned char *cur = block + i;
    const std::uint32_t four = load4(cur);
    std::uint32_t f = q.insert(i, q.hash(four));
    // Entries above limit are positions of the block within the window.
    const std::uint32_t limit = in_window ? base : base + (i >= window ? i - window : 0);
    if (f <= limit) {
      // No earlier position with this hash: the most common case, kept short.
      literal(*cur);
      i++;
      continue;
    }

    // Walk the chain, nearest first, as tokenize_thorough() does; a longer match
    // must also agree at offset best, which is tested first, and a candidate
    // of another four bytes (of the same hash) is passed over.
    std::uint32_t best = 0, dist = 0;
    const std::uint32_t max_len = len - i < max_match ? len - i : max_match;
    const std::uint32_t enough = max_len < quick_nice ? max_len : quick_nice;
    int chain = quick_chain;
    do {
      const unsigned char *m = block + (f - base);
      if (m[best] == cur[best] && load4(m) == four) {
        const std::uint32_t l = 4 + equal_run(m + 4, cur + 4, max_len - 4);
        if (l > best) {
          best = l;
          dist = base + i - f;
          if (l >= enough) break;
        }
      }
      if (--chain == 0) break;
      f = chains.q_prev[f % window];
    } while (f > limit);
    if (best == 0) {
      literal(*cur);
      i++;
      continue;
    }

    *out++ = {static_cast<std::uint16_t>(best), static_cast<std::uint16_t>(dist)};
    counts.lit[257 + deflate_len_index[best]]++;
    counts.dist[deflate_dist_code(dist)]++;
    if (best <= quick_max_insert) {
      const std::uint32_t end = i + best < hashed ? i + best : hashed;
      for (std::uint32_t p = i + 1; p < end; p++) q.insert(p, q.hash(load4(block + p)));
    }
    i += best;
  }
  for (; i < len; i++) literal(block[i]);
  return static_cast<std::size_t>(out - tokens);
}

}  // namespace

std::size_t d_tokenize(const unsigned char *block, std::uint32_t len, d_token *tokens, d_chains &chains,
                       d_counts &counts, match_effort effort) {
  if (effort == match_effort::quick) {
    return len <= window ? tokenize_quick<true>(block, len, tokens, chains, counts)
                         : tokenize_quick<false>(block, len, tokens, chains, counts);
  }
  return tokenize_thorough(block, len, tokens, chains, counts);
}

}  // namespace quire
