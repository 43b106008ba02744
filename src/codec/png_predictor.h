// inflate_png_unfilter: reversal of PNG row filters (PNG standard,
// section 9) with one byte per pixel, in place; declared in quire.h.
#pragma once

#include <cstdint>

namespace quire {

// 'png_paeth()' - the Paeth predictor of a byte from its left neighbour a,
// the byte above b and the byte above left c: whichever of the three is
// closest to a + b - c, ties going to a, then b.
inline unsigned png_paeth(unsigned a, unsigned b, unsigned c) {
  const int p = static_cast<int>(a + b) - static_cast<int>(c);
  const int pa = p > static_cast<int>(a) ? p - static_cast<int>(a) : static_cast<int>(a) - p;
  const int pb = p > static_cast<int>(b) ? p - static_cast<int>(b) : static_cast<int>(b) - p;
  const int pc = p > static_cast<int>(c) ? p - static_cast<int>(c) : static_cast<int>(c) - p;
  if (pa <= pb && pa <= pc) return a;
  return pb <= pc ? b : c;
}

}  // namespace quire
