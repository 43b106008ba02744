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

// 'png_unfilter()' - undo the row filters of data[0, length), whole rows of
// columns + 1 bytes (a filter type, then the filtered bytes) with one byte
// per pixel, in place: the decoded rows end up back to back at the start of
// data. Bytes after the last whole row are left alone. False when a row's
// filter type is above 4 (the rows before it are decoded) or columns is 0.
bool png_unfilter(unsigned char *data, std::uint64_t length, std::uint64_t columns);

}  // namespace quire
