/*
 * Builds a key-dependent permutation of 256 bytes, then exclusive-ors data with bytes drawn from
 * it while the swapping goes on.
 */
#include "codec/rc4.h"

#include <utility>

namespace quire {

void rc4_crypt(const unsigned char *key, std::size_t key_len, unsigned char *data, std::size_t n) {
  // An empty key leaves data unchanged; i % key_len below needs a nonzero divisor.
  if (key_len == 0) return;
  unsigned char state[256];
  for (int i = 0; i < 256; ++i) state[i] = static_cast<unsigned char>(i);
  unsigned j = 0;
  for (unsigned i = 0; i < 256; ++i) {
    j = (j + state[i] + key[i % key_len]) & 0xff;
    std::swap(state[i], state[j]);
  }
  unsigned a = 0, b = 0;
  for (std::size_t k = 0; k < n; ++k) {
    a = (a + 1) & 0xff;
    b = (b + state[a]) & 0xff;
    std::swap(state[a], state[b]);
    data[k] ^= state[(state[a] + state[b]) & 0xff];
  }
}

}  // namespace quire
