// Length-limited canonical Huffman codes for the DEFLATE compressor.
//
// A tree is an array of d_node: its first `leaves` entries are the symbols of
// the alphabet, inner nodes take the indexes from `leaves` upward. The codes
// come out in the canonical order of RFC 1951 section 3.2.2, stored
// bit-reversed, so that a least-significant-bit-first writer sends each code's
// most significant bit first.
#pragma once

#include <cstdint>

namespace quire {

struct d_node {
  std::uint32_t freq;     // a leaf's count, or the sum of an inner node's children
  std::int16_t code_len;  // bits of the code; 0 for an unused symbol (-1: a sentinel)
  std::uint16_t code;     // canonical code, bit-reversed over code_len bits
  std::uint16_t parent;   // index of the parent node, set while the tree is built
};

// Entries of d_heap's arrays: enough for the 286 literal/length symbols and
// their 285 inner nodes.
inline constexpr int d_heap_slots = 575;

// The work area of one build.
struct d_heap {
  // Entries 1 to heap_size form a min-heap of node indexes (entry 0 is never
  // used); entries sorted_start to 574 record the nodes in the order they
  // leave it.
  std::int32_t heap[d_heap_slots];
  // Height of each node's subtree, indexed by node: 0 for a leaf.
  std::int16_t depth[d_heap_slots];
  std::int32_t heap_size;
  std::int32_t sorted_start;
  // Largest leaf index with a nonzero frequency, after forcing.
  std::int32_t top_symbol;
};

// 'd_build()' - build the code of the leaves 0 to leaves - 1 of tree from
// their freq, with no code longer than max_bits. Writes code_len and code of
// every leaf up to the returned top symbol (0 for unused leaves), and freq and
// parent of the inner nodes. An alphabet with fewer than two used symbols gets
// forced codes, so there are always at least two, and the lengths then
// satisfy the Kraft equality exactly. Returns the top symbol.
std::int32_t d_build(d_heap &work, d_node *tree, int leaves, int max_bits);

// 'd_build_sorted()' - the same contract as d_build() (codes of leaves 0 to
// the returned top symbol, forced codes where fewer than two symbols are
// used) without the heap and the inner nodes: the used symbols are sorted by
// frequency and paired in that order, which takes a fraction of the work.
// Its lengths cost the same bits as d_build()'s wherever no length reaches
// the limit, but equal frequencies may get other lengths: the quick effort
// uses it, the thorough effort keeps d_build() and its bytes.
std::int32_t d_build_sorted(d_node *tree, int leaves, int max_bits);

// 'd_pqdown()' - sift the node at heap entry k down until its subtree is a
// heap again (both subtrees below k must already be heaps).
void d_pqdown(d_heap &work, const d_node *tree, int k);

}  // namespace quire
