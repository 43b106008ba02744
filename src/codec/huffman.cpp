// Huffman code construction: a tree built with a min-heap (d_build) or by
// pairing the sorted frequencies in place (d_build_sorted), code lengths
// capped at a limit with the length counts repaired, canonical codes assigned.
#include "codec/huffman.h"

#include <algorithm>

#include "codec/huff_table.h"

namespace quire {

namespace {

// 'order_key()' - the heap order as one number: a before b when it is less
// frequent, or equally frequent and no deeper, that is when its key is not
// above b's. Subtrees of equal weight thus merge shallow first, which keeps
// the longest codes short.
inline std::uint64_t order_key(const d_heap &w, const d_node *tree, int n) {
  return (std::uint64_t{tree[n].freq} << 16) | static_cast<std::uint16_t>(w.depth[n]);
}

// 'assign_codes()' - the canonical codes (RFC 1951 section 3.2.2) of the
// leaves 0 to top from their lengths: codes of one length are consecutive
// in symbol order, and each length starts where the shorter ones left off,
// doubled.
void assign_codes(d_node *tree, int top) {
  int per_len[16] = {};
  for (int n = 0; n <= top; n++) per_len[tree[n].code_len]++;
  per_len[0] = 0;
  unsigned next[16] = {};
  for (int b = 2; b <= 15; b++) next[b] = (next[b - 1] + per_len[b - 1]) << 1;
  for (int n = 0; n <= top; n++) {
    int len = tree[n].code_len;
    tree[n].code = len == 0 ? 0 : static_cast<std::uint16_t>(huff_reverse(next[len]++, len));
  }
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

  assign_codes(tree, work.top_symbol);
  return work.top_symbol;
}

// 'd_build_sorted()' - build a length-limited canonical code for one
// alphabet from its frequencies in sorted order.
std::int32_t d_build_sorted(d_node *tree, int leaves, int max_bits) {
  // The used symbols as keys frequency * 512 + symbol, so that sorting the
  // keys orders the symbols by frequency, then by symbol. Unused ones get no
  // code.
  std::uint64_t key[d_heap_slots];
  int n = 0, top = -1;
  for (int s = 0; s < leaves; s++) {
    if (tree[s].freq != 0) {
      key[n++] = (std::uint64_t{tree[s].freq} << 9) | static_cast<std::uint32_t>(s);
      top = s;
    } else {
      tree[s].code_len = 0;
      tree[s].code = 0;
    }
  }

  // At least two codes, forced as d_build() forces them.
  while (n < 2) {
    int s = top < 2 ? ++top : 0;
    tree[s].freq = 1;
    key[n++] = (std::uint64_t{1} << 9) | static_cast<std::uint32_t>(s);
  }

  std::sort(key, key + n);

  // w[k] is the weight of the k-th least frequent symbol. Pairing the two
  // lightest of the unpaired leaves and inner nodes, the inner nodes are made
  // in order of weight, so two queues stand in for the heap: the leaves
  // w[leaf, n) and the inner nodes w[root, k). Inner node k takes the place
  // w[k] of a leaf already paired; once it is paired itself, w[k] holds the
  // index of its parent. On equal weights the leaf goes first, which keeps the
  // longest codes short.
  std::uint64_t w[d_heap_slots];
  for (int k = 0; k < n; k++) w[k] = key[k] >> 9;
  int root = 0, leaf = 2;
  w[0] += w[1];
  for (int k = 1; k < n - 1; k++) {
    for (int child = 0; child < 2; child++) {
      const bool inner = leaf >= n || (root < k && w[root] < w[leaf]);
      const std::uint64_t weight = inner ? w[root] : w[leaf++];
      if (inner) w[root++] = static_cast<std::uint64_t>(k);
      w[k] = child == 0 ? weight : w[k] + weight;
    }
  }

  // Depths of the inner nodes, from the root (node n - 2) down: each one's
  // parent has a higher index.
  w[n - 2] = 0;
  for (int k = n - 3; k >= 0; k--) w[k] = w[w[k]] + 1;

  // Depths of the leaves: at each depth the places not taken by inner nodes
  // go to leaves, the heaviest first; w[k] becomes the k-th leaf's length.
  int avail = 1, depth = 0, next = n - 1;
  root = n - 2;
  while (avail > 0) {
    int used = 0;
    while (root >= 0 && w[root] == static_cast<std::uint64_t>(depth)) used++, root--;
    while (avail > used) w[next--] = static_cast<std::uint64_t>(depth), avail--;
    avail = 2 * used;
    depth++;
  }

  if (w[0] > static_cast<std::uint64_t>(max_bits)) {
    // Over the limit: cut the long codes to max_bits, then, while the code is
    // over-subscribed, take one leaf off max_bits and move a leaf from the
    // longest shorter length b down to b + 1, beside it: the Kraft sum, in
    // units of 2^-max_bits, drops by one each time. The least frequent leaves
    // then get the longest lengths again.
    int count[16] = {};
    for (int k = 0; k < n; k++) count[w[k] < static_cast<std::uint64_t>(max_bits) ? static_cast<int>(w[k]) : max_bits]++;
    std::uint32_t kraft = 0;
    for (int b = 1; b <= max_bits; b++) kraft += static_cast<std::uint32_t>(count[b]) << (max_bits - b);
    for (; kraft > (1u << max_bits); kraft--) {
      int b = max_bits - 1;
      while (count[b] == 0) b--;
      count[max_bits]--;
      count[b]--;
      count[b + 1] += 2;
    }
    int k = 0;
    for (int b = max_bits; b >= 1; b--)
      for (int c = count[b]; c > 0; c--) w[k++] = static_cast<std::uint64_t>(b);
  }

  for (int k = 0; k < n; k++) tree[key[k] & 511].code_len = static_cast<std::int16_t>(w[k]);
  assign_codes(tree, top);  // the leaves up to top without a code are cleared above
  return top;
}

}  // namespace quire
