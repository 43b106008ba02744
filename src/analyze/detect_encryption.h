// Telling an encrypted input (ISO 32000-1, 7.6) from raw bytes.
#pragma once

#include <cstdint>

namespace quire {

// 'detect_encryption()' - whether the input carries the key /Encrypt where a
// trailer or a cross-reference stream dictionary holds it: between a
// "trailer" and the next "startxref" (or the end), or within 2048 bytes of a
// "/XRef" and before the next "stream" keyword. Bytes are compared only: a
// longer name that begins with "/Encrypt" counts as well.
bool detect_encryption(const unsigned char *input, std::int64_t len);

}  // namespace quire
