// Initialisation vectors for AES-CBC encryption: unpredictable 16-byte
// blocks, each new. The key of the generator comes from the system's random
// source (getrandom(2)); the vectors are that key's AES-256 ciphertexts of a
// counter, so that a run needs one system call, not one per string.
#pragma once

#include <cstdint>

#include "codec/aes_block.h"

namespace quire {

struct iv_source {
  aes_key_schedule ks{};
  std::uint64_t counter = 0;
};

// 'make_iv_source()' - a source keyed from getrandom(2); false when the
// system gives no random bytes (the caller fails rather than write a
// predictable vector).
bool make_iv_source(iv_source &s);

// 'make_fixed_iv_source()' - a source whose vectors follow from seed alone:
// for tests that compare encrypted outputs byte for byte. Nothing a user can
// set reaches it.
void make_fixed_iv_source(iv_source &s, std::uint64_t seed);

// 'next_iv()' - the next vector.
void next_iv(iv_source &s, unsigned char iv[16]);

}  // namespace quire
