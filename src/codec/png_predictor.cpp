// inflate_png_unfilter: undoes PNG row filtering on inflated data, in place.
//
// The input is whole rows of columns + 1 bytes: a filter type, then the
// filtered bytes. Each byte was stored as its difference from a prediction
// made from already decoded bytes: a (to the left), b (above) and c (above
// left), all 0 outside the image. Decoding adds the prediction back, modulo
// 256. The decoded rows end up back to back at the start of the buffer.
//
// Working forward in one pass is safe in place: byte k of row r goes to
// r * columns + k, which is below every filtered byte still to be read
// (r * (columns + 1) + 1 + k and later), and the row above stays where it was
// written until the current row is done.
#include "codec/png_predictor.h"

#include "quire.h"

namespace quire {

namespace {

// 'unfilter_row()' - decode one row: src holds its filtered bytes, prev the
// decoded row above (null for the first row), dst receives the decoded bytes.
// dst is at or below src, so reading src[k] before writing dst[k] is enough.
void unfilter_row(unsigned type, const unsigned char *src, const unsigned char *prev,
                  unsigned char *dst, std::uint64_t n) {
  auto put = [&](std::uint64_t k, unsigned predictor) {
    dst[k] = static_cast<unsigned char>(src[k] + predictor);
  };
  switch (type) {
    case 0:  // None
      for (std::uint64_t k = 0; k < n; ++k) put(k, 0);
      break;
    case 1:  // Sub: the byte to the left
      for (std::uint64_t k = 0; k < n; ++k) put(k, k ? dst[k - 1] : 0u);
      break;
    case 2:  // Up: the byte above
      for (std::uint64_t k = 0; k < n; ++k) put(k, prev ? prev[k] : 0u);
      break;
    case 3:  // Average of left and above, rounded down
      for (std::uint64_t k = 0; k < n; ++k) {
        unsigned a = k ? dst[k - 1] : 0u;
        unsigned b = prev ? prev[k] : 0u;
        put(k, (a + b) / 2);
      }
      break;
    default:  // 4, Paeth
      for (std::uint64_t k = 0; k < n; ++k) {
        unsigned a = k ? dst[k - 1] : 0u;
        unsigned b = prev ? prev[k] : 0u;
        unsigned c = k && prev ? prev[k - 1] : 0u;
        put(k, png_paeth(a, b, c));
      }
      break;
  }
}

}  // namespace

bool png_unfilter(unsigned char *data, std::uint64_t length, std::uint64_t columns) {
  if (columns == 0) return false;
  const std::uint64_t rows = length / (columns + 1);
  for (std::uint64_t r = 0; r < rows; ++r) {
    const unsigned type = data[r * (columns + 1)];
    if (type > 4) return false;
    unsigned char *dst = data + r * columns;
    const unsigned char *prev = r ? dst - columns : nullptr;
    unfilter_row(type, data + r * (columns + 1) + 1, prev, dst, columns);
  }
  return true;
}

}  // namespace quire

extern "C" QUIRE_API int32_t inflate_png_unfilter(unsigned char *data, uint64_t length,
                                                  int32_t columns) {
  using namespace quire;
  try {
    if (columns <= 0) return -1;
    const auto cols = static_cast<std::uint64_t>(columns);
    if (length / (cols + 1) == 0) return 0;
    if (data == nullptr) return -1;
    return png_unfilter(data, length, cols) ? 0 : -1;
  } catch (...) {
    return -1;
  }
}
