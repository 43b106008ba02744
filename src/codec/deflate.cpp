// The DEFLATE compressor: stream framing, bit output and block coding.
//
// A stream is the zlib header 78 01, one dynamic-Huffman block (BTYPE 2) per
// 64 KiB of input, the last one flagged final, zero bits up to a byte
// boundary, and the Adler-32 of the input, most significant byte first.
#include "codec/deflate.h"

#include <array>
#include <memory>
#include <new>
#include <utility>

#include "codec/adler32.h"
#include "codec/deflate_match.h"
#include "codec/deflate_tables.h"
#include "quire.h"

namespace quire {

namespace {

// The RFC 1951 tables under the compressor's names.
constexpr const auto &d_len_base = deflate_len_base;
constexpr const auto &d_len_extra = deflate_len_extra;
constexpr const auto &d_dist_base = deflate_dist_base;
constexpr const auto &d_dist_extra = deflate_dist_extra;
constexpr const auto &d_bl_order = deflate_cl_order;

constexpr int lit_leaves = 286, dist_leaves = 30, cl_leaves = 19;
constexpr int lit_nodes = 572, dist_nodes = 61, cl_nodes = 39;
constexpr int end_of_block = 256;

constexpr const auto &len_index = deflate_len_index;
inline int dist_code(unsigned d) { return deflate_dist_code(d); }

// One code-length symbol of a run-coded sequence, with its extra bits.
struct cl_item {
  std::uint8_t symbol;  // 0 to 15 a length; 16 repeat previous, 17/18 repeat zero
  std::uint8_t extra;   // value of the extra bits (2, 3 or 7 of them for 16, 17, 18)
};

// 'cl_runs()' - run-code the code lengths of tree's symbols 0 to top into
// items; returns their number (at most top + 1). Runs of one nonzero length
// become the length once and then 16 (3 to 6 repeats); runs of zeros become
// 17 (3 to 10) or 18 (11 to 138); shorter runs are sent as they are.
int cl_runs(const d_node *tree, int top, cl_item *items) {
  int count = 0;
  int last_len = -1, run = 0;
  int run_max = 7, run_min = 4;
  if (tree[0].code_len == 0) run_max = 138, run_min = 3;

  for (int n = 0; n <= top; n++) {
    int cur_len = tree[n].code_len;
    int next_len = tree[n + 1].code_len;
    if (++run < run_max && cur_len == next_len) continue;

    if (run < run_min) {
      while (run-- > 0) items[count++] = {static_cast<std::uint8_t>(cur_len), 0};
    } else if (cur_len != 0) {
      if (cur_len != last_len) {
        items[count++] = {static_cast<std::uint8_t>(cur_len), 0};
        run--;
      }
      items[count++] = {16, static_cast<std::uint8_t>(run - 3)};
    } else if (run <= 10) {
      items[count++] = {17, static_cast<std::uint8_t>(run - 3)};
    } else {
      items[count++] = {18, static_cast<std::uint8_t>(run - 11)};
    }

    run = 0;
    last_len = cur_len;
    if (next_len == 0) {
      run_max = 138, run_min = 3;
    } else if (cur_len == next_len) {
      run_max = 6, run_min = 3;
    } else {
      run_max = 7, run_min = 4;
    }
  }
  return count;
}

constexpr int cl_extra_bits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};

// 'send_runs()' - write run-coded code lengths, each symbol coded with
// cl_tree, with its extra bits (RFC 1951 section 3.2.7).
void send_runs(d_stream &s, const cl_item *items, int count, const d_node *cl_tree) {
  for (int k = 0; k < count; k++) {
    const d_node &c = cl_tree[items[k].symbol];
    ds_put(s, c.code | (std::uint64_t{items[k].extra} << c.code_len), c.code_len + cl_extra_bits[items[k].symbol]);
  }
}

}  // namespace

// 'ds_spill()' - store whole pending bytes one by one, growing the block.
void ds_spill(d_stream &s) {
  while (s.nbits > 7) {
    if (s.len + 1 > s.cap) {
      std::uint64_t cap = s.cap ? s.cap * 2 : d_first_cap;
      heap_resize(s.data, cap);
      s.cap = cap;
    }
    s.data[s.len++] = static_cast<unsigned char>(s.acc);
    s.acc >>= 8;
    s.nbits -= 8;
  }
}

namespace {

// 'emit_tokens()' - write the tokens of a block: a literal is its byte's
// code; a match is its length symbol's code and extra bits, then its distance
// code and extra bits, all in one field of at most 48 bits. The output state
// is kept in locals here, where the compiler can hold it in registers, and
// literals gather in the accumulator until it holds 32 bits or more (a code
// is at most 15 bits): before a match it holds at most 15, so that the
// match's 48 bits fit beside them. Whole bytes are then stored eight at a time; near the end
// of the output block ds_spill() stores them, growing it.
void emit_tokens(d_stream &s, const d_token *tokens, std::size_t n, const d_node *lit,
                 const d_node *dist) {
  std::uint64_t acc = s.acc, len = s.len, cap = s.cap;
  int nbits = s.nbits;
  unsigned char *data = s.data.get();
  auto flush = [&] {
    if (len + 8 > cap) {
      s.acc = acc, s.nbits = nbits, s.len = len;
      ds_spill(s);
      acc = s.acc, nbits = s.nbits, len = s.len, cap = s.cap;
      data = s.data.get();
      return;
    }
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(data + len, &acc, 8);
    } else {
      for (int b = 0; b < 8; b++) data[len + b] = static_cast<unsigned char>(acc >> (8 * b));
    }
    len += static_cast<std::uint64_t>(nbits >> 3);
    acc >>= nbits & ~7;
    nbits &= 7;
  };
  for (std::size_t t = 0; t < n; t++) {
    const d_token tk = tokens[t];
    if (tk.length == 0) {
      acc |= static_cast<std::uint64_t>(lit[tk.value].code) << nbits;
      nbits += lit[tk.value].code_len;
      if (nbits >= 32) flush();
      continue;
    }
    int k = len_index[tk.length];
    int j = dist_code(tk.value);
    const d_node &lc = lit[257 + k];
    const d_node &dc = dist[j];
    std::uint64_t bits = lc.code;
    int nb = lc.code_len;
    bits |= static_cast<std::uint64_t>(tk.length - d_len_base[k]) << nb;
    nb += d_len_extra[k];
    bits |= static_cast<std::uint64_t>(dc.code) << nb;
    nb += dc.code_len;
    bits |= static_cast<std::uint64_t>(tk.value - d_dist_base[j]) << nb;
    nb += d_dist_extra[j];
    if (nbits > 15) flush();
    acc |= bits << nbits;
    nbits += nb;
    flush();
  }
  if (nbits > 7) flush();
  s.acc = acc, s.nbits = nbits, s.len = len;
}

}  // namespace

// 'd_emit_block()' - tokenize one block, build its codes and write it.
void d_emit_block(d_stream &s, const unsigned char *block, std::uint64_t len, int last, deflate_state &state,
                  match_effort effort) {
  d_node lit[lit_nodes] = {}, dist[dist_nodes] = {}, cl[cl_nodes] = {};
  d_heap work;
  // The thorough effort's codes come from the heap, whose tie-breaks its
  // bytes depend on; the quick effort's from sorted frequencies, which cost
  // the same bits in a fraction of the time.
  auto build = [&](d_node *tree, int leaves, int max_bits) {
    return effort == match_effort::quick ? d_build_sorted(tree, leaves, max_bits)
                                         : d_build(work, tree, leaves, max_bits);
  };

  // Tokens, and the frequencies of the symbols that code them.
  if (state.token_room < len || !state.tokens) {
    const std::size_t room = len ? static_cast<std::size_t>(len) : 1;
    heap_resize(state.tokens, room);
    state.token_room = room;
  }
  const d_token *tokens = state.tokens.get();
  d_counts counts{};
  std::size_t n_tokens =
      d_tokenize(block, static_cast<std::uint32_t>(len), state.tokens.get(), state.chains, counts, effort);
  counts.lit[end_of_block] = 1;
  for (int k = 0; k < lit_leaves; k++) lit[k].freq = counts.lit[k];
  for (int k = 0; k < dist_leaves; k++) dist[k].freq = counts.dist[k];

  // The two codes of the data, then the code of their code lengths. Every
  // alphabet has at least two codes, so top_lit >= 256 and top_dist >= 1.
  int top_lit = build(lit, lit_leaves, 15);
  int top_dist = build(dist, dist_leaves, 15);
  lit[top_lit + 1].code_len = -1;  // ends the last run; may be a spent inner node
  dist[top_dist + 1].code_len = -1;
  cl_item lit_runs[lit_leaves], dist_runs[dist_leaves];
  const int n_lit_runs = cl_runs(lit, top_lit, lit_runs);
  const int n_dist_runs = cl_runs(dist, top_dist, dist_runs);
  for (int k = 0; k < n_lit_runs; k++) cl[lit_runs[k].symbol].freq++;
  for (int k = 0; k < n_dist_runs; k++) cl[dist_runs[k].symbol].freq++;
  build(cl, cl_leaves, 7);

  // n_cl: index in d_bl_order of the last code-length code length sent (at
  // least 3, so that four are sent).
  int n_cl = 18;
  while (n_cl > 3 && cl[d_bl_order[n_cl]].code_len == 0) n_cl--;

  // Block header: BFINAL, BTYPE 2, HLIT, HDIST, HCLEN, then the code-length
  // code lengths in their fixed order, then both trees' lengths.
  ds_put(s, static_cast<std::uint64_t>(last) | (2u << 1) |
                (static_cast<std::uint64_t>(top_lit - 256) << 3) |
                (static_cast<std::uint64_t>(top_dist) << 8) |
                (static_cast<std::uint64_t>(n_cl - 3) << 13),
         17);
  for (int r = 0; r <= n_cl; r++)
    ds_put(s, static_cast<std::uint64_t>(cl[d_bl_order[r]].code_len), 3);
  send_runs(s, lit_runs, n_lit_runs, cl);
  send_runs(s, dist_runs, n_dist_runs, cl);

  emit_tokens(s, tokens, n_tokens, lit, dist);
  ds_put(s, lit[end_of_block].code, lit[end_of_block].code_len);
}

// 'deflate_zlib()' - compress src into a new zlib-format stream.
heap_block<unsigned char> deflate_zlib(const unsigned char *src, std::uint64_t src_len, std::uint64_t *out_len,
                                       deflate_state &state, match_effort effort) {
  try {
    // The first output block fits what most inputs compress to; it doubles
    // when it is full.
    d_stream s;
    const std::uint64_t first = src_len / 2 + 1024 < d_first_cap ? src_len / 2 + 1024 : d_first_cap;
    s.data = heap_alloc<unsigned char>(first);
    s.cap = first;

    // zlib header: method 8 with a 32 KiB window, level field 0, no
    // dictionary; 0x7801 is a multiple of 31.
    ds_put(s, 0x78, 8);
    ds_put(s, 0x01, 8);

    // Blocks of 64 KiB, the last one holding the rest; the empty input is
    // one empty final block.
    std::uint64_t pos = 0;
    do {
      std::uint64_t n = src_len - pos < d_block_size ? src_len - pos : d_block_size;
      int last = pos + n == src_len ? 1 : 0;
      d_emit_block(s, src + pos, n, last, state, effort);
      pos += n;
    } while (pos < src_len);

    // Zero bits to the byte boundary, then the checksum.
    if (s.nbits > 0) ds_put(s, 0, 8);
    s.acc = 0;
    s.nbits = 0;
    std::uint32_t sum = adler32(src, src_len);
    for (int shift = 24; shift >= 0; shift -= 8) ds_put(s, (sum >> shift) & 0xff, 8);

    *out_len = s.len;
    return std::move(s.data);
  } catch (const std::bad_alloc &) {
    // The partial output is freed.
    return nullptr;
  }
}

heap_block<unsigned char> deflate_zlib(const unsigned char *src, std::uint64_t src_len, std::uint64_t *out_len) {
  std::unique_ptr<deflate_state> state;
  try {
    state = std::make_unique<deflate_state>();
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  return deflate_zlib(src, src_len, out_len, *state);
}

}  // namespace quire

// 'qv_deflate()' - compress src into a new zlib-format stream, released by
// the caller with free().
extern "C" QUIRE_API int64_t qv_deflate(const unsigned char *src, uint64_t src_len, unsigned char **out,
                                        uint64_t *out_len) {
  if (!out || !out_len || (!src && src_len != 0)) return -1;
  try {
    std::uint64_t len = 0;
    quire::heap_block<unsigned char> z = quire::deflate_zlib(src, src_len, &len);
    if (!z) return -1;
    *out_len = len;
    *out = z.release();
    return 0;
  } catch (...) {
    return -1;
  }
}
