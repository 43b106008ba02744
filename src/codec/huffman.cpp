// Huffman code construction: a tree built with a min-heap, code lengths capped
// at a limit with the length counts repaired, canonical codes assigned.
#include "codec/huffman.h"

namespace quire {

namespace {

// 'order_key()' - the heap order as one number: a before b when it is less
// frequent, or equally frequent and no deeper, that is when its key is not
// above b's. Subtrees of equal weight thus merge shallow first, which keeps
// the longest codes short.
inline std::uint64_t order_key(const d_heap &w, const d_node *tree, int n) {
  return (std::uint64_t{tree[n].freq} << 16) | static_cast<std::uint16_t>(w.depth[n]);
}

// 'reverse_bits()' - the low len bits of code in reverse order.
inline std::uint16_t reverse_bits(unsigned code, int len) {
  unsigned r = 0;
  for (int i = 0; i < len; i++) {
    r = (r << 1) | (code & 1);
    code >>= 1;
  }
  return static_cast<std::uint16_t>(r);
}

}  // namespace

// 'd_pqdown()' - sift the node at heap entry k down to its place.
void d_pqdown(d_heap &work, const d_node *tree, int k) {
  const int v = work.heap[k];
  const std::uint64_t v_key = order_key(work, tree, v);
  const int size = work.heap_size;
  while (k <= size / 2) {
    // Take the smaller child; on a full tie (frequency and depth) the left one.
    int j = 2 * k;
    std::uint64_t j_key = order_key(work, tree, work.heap[j]);
    if (j < size) {
      const std::uint64_t r_key = order_key(work, tree, work.heap[j + 1]);
      if (r_key < j_key) {
        j++;
        j_key = r_key;
      }
    }
    // Stop when v may stay above that child (a full tie counts as in order).
    if (v_key <= j_key) break;
    work.heap[k] = work.heap[j];
    k = j;
  }
  work.heap[k] = v;
}

// 'd_build()' - build a length-limited canonical code for one alphabet.
std::int32_t d_build(d_heap &work, d_node *tree, int leaves, int max_bits) {
  // Start from an empty work area (heap entries and depths are written
  // before they are read).
  work.heap_size = 0;
  work.sorted_start = d_heap_slots;
  work.top_symbol = -1;

  // The used symbols go into the heap; unused ones get no code.
  for (int n = 0; n < leaves; n++) {
    if (tree[n].freq != 0) {
      work.heap[++work.heap_size] = n;
      work.top_symbol = n;
      work.depth[n] = 0;
    } else {
      tree[n].code_len = 0;
    }
  }

  // A DEFLATE decoder wants at least two codes in every alphabet: force
  // symbols 0, 1 or 2 in with a count of 1 until there are two.
  while (work.heap_size < 2) {
    int node = work.top_symbol < 2 ? ++work.top_symbol : 0;
    work.heap[++work.heap_size] = node;
    tree[node].freq = 1;
    work.depth[node] = 0;
  }

  for (int k = work.heap_size / 2; k >= 1; k--) d_pqdown(work, tree, k);

  // Merge the two least frequent nodes into a new inner node until one is
  // left, recording every node in the order it leaves the heap.
  int x = leaves;
  while (work.heap_size >= 2) {
    int n = work.heap[1];
    work.heap[1] = work.heap[work.heap_size--];
    d_pqdown(work, tree, 1);
    int m = work.heap[1];

    work.heap[--work.sorted_start] = n;
    work.heap[--work.sorted_start] = m;

    tree[x].freq = tree[n].freq + tree[m].freq;
    work.depth[x] = static_cast<std::int16_t>(
        (work.depth[n] > work.depth[m] ? work.depth[n] : work.depth[m]) + 1);
    tree[n].parent = tree[m].parent = static_cast<std::uint16_t>(x);

    work.heap[1] = x;
    d_pqdown(work, tree, 1);
    x++;
  }
  work.heap[--work.sorted_start] = work.heap[1];

  // Code lengths, from the root down: the record lists every parent before
  // its children. Lengths beyond the limit are cut to it and counted as
  // overflow, inner nodes included.
  int count[16] = {};
  int overflow = 0;
  tree[work.heap[work.sorted_start]].code_len = 0;
  for (int h = work.sorted_start + 1; h < d_heap_slots; h++) {
    int node = work.heap[h];
    int bits = tree[tree[node].parent].code_len + 1;
    if (bits > max_bits) {
      bits = max_bits;
      overflow++;
    }
    tree[node].code_len = static_cast<std::int16_t>(bits);
    if (node <= work.top_symbol) count[bits]++;
  }

  if (overflow != 0) {
    // Repair the counts: move a leaf from a shorter length b down to b + 1,
    // where it and one cut leaf from max_bits become siblings, until the code
    // is complete again.
    do {
      int b = max_bits - 1;
      while (b > 0 && count[b] == 0) b--;
      if (b == 0) break;
      count[b]--;
      count[b + 1] += 2;
      count[max_bits]--;
      overflow -= 2;
    } while (overflow > 0);

    // Hand the lengths out again: the leaves that left the heap first, the
    // least frequent, get the longest codes.
    int h = d_heap_slots;
    for (int bits = max_bits; bits >= 1; bits--) {
      for (int c = count[bits]; c > 0; c--) {
        int node;
        do node = work.heap[--h];
        while (node > work.top_symbol);
        tree[node].code_len = static_cast<std::int16_t>(bits);
      }
    }
  }

  // Canonical codes (RFC 1951 section 3.2.2): codes of one length are
  // consecutive in symbol order, and each length starts where the shorter
  // ones left off, doubled.
  int per_len[16] = {};
  for (int n = 0; n <= work.top_symbol; n++)
    if (tree[n].code_len != 0) per_len[tree[n].code_len]++;
  unsigned next[16] = {};
  for (int b = 2; b <= 15; b++) next[b] = (next[b - 1] + per_len[b - 1]) << 1;
  for (int n = 0; n <= work.top_symbol; n++) {
    int len = tree[n].code_len;
    tree[n].code = len == 0 ? 0 : reverse_bits(next[len]++, len);
  }

  return work.top_symbol;
}

}  // namespace quire
