/*
 * Expands one AES-256 key per source, then encrypts a running counter under it, giving vectors
 * that differ until the 64-bit counter wraps.
 */
#include "codec/iv_source.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace quire {

bool make_iv_source(iv_source &s) {
  unsigned char key[32];
  std::size_t got = 0;
  while (got < sizeof key) {
    const ssize_t n = getrandom(key + got, sizeof key - got, 0);
    // A signal before any byte arrived only repeats the call; other failures leave s unchanged.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  aes_expand_key(key, sizeof key, s.ks);
  std::memset(key, 0, sizeof key);
  s.counter = 0;
  return true;
}

void make_fixed_iv_source(iv_source &s, std::uint64_t seed) {
  unsigned char key[32] = {};
  for (int i = 0; i < 8; ++i) key[i] = static_cast<unsigned char>(seed >> (8 * i));
  aes_expand_key(key, sizeof key, s.ks);
  s.counter = 0;
}

void next_iv(iv_source &s, unsigned char iv[16]) {
  std::memset(iv, 0, 16);
  const std::uint64_t c = s.counter++;
  // Least significant byte first: 258 gives 2, 1, then zeros.
  for (int i = 0; i < 8; ++i) iv[i] = static_cast<unsigned char>(c >> (8 * i));
  aes_encrypt_block(s.ks, iv);
}

}  // namespace quire
