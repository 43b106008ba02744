// Fuzz target: inflate_png_unfilter against a plain reference of the five
// PNG row filters, one byte per pixel.
//
// The first input byte chooses the number of columns: with its high bit
// clear, (byte & 0x3f) - 1, so -1 to 62; with it set, the next two bytes as a
// signed 16-bit number. The rest is the filtered data.
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "quire.h"

namespace {

struct reference_result {
  std::int32_t rc = 0;
  std::vector<unsigned char> rows;  // the decoded rows (those before a bad one)
};

// 'reference_unfilter()' - decode into a separate buffer, row by row.
reference_result reference_unfilter(const std::vector<unsigned char> &in, std::int32_t columns) {
  reference_result r;
  if (columns <= 0) {
    r.rc = -1;
    return r;
  }
  const std::size_t cols = static_cast<std::size_t>(columns);
  const std::size_t rows = in.size() / (cols + 1);
  for (std::size_t row = 0; row < rows; ++row) {
    const unsigned char type = in[row * (cols + 1)];
    if (type > 4) {
      r.rc = -1;
      return r;
    }
    const std::size_t base = row * cols;
    r.rows.resize(base + cols);
    for (std::size_t k = 0; k < cols; ++k) {
      const int x = in[row * (cols + 1) + 1 + k];
      const int a = k > 0 ? r.rows[base + k - 1] : 0;
      const int b = row > 0 ? r.rows[base - cols + k] : 0;
      const int c = (k > 0 && row > 0) ? r.rows[base - cols + k - 1] : 0;
      int pred = 0;
      switch (type) {
        case 1: pred = a; break;
        case 2: pred = b; break;
        case 3: pred = (a + b) / 2; break;
        case 4: {
          const int p = a + b - c;
          const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
          pred = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
          break;
        }
        default: break;
      }
      r.rows[base + k] = static_cast<unsigned char>((x + pred) & 0xff);
    }
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  std::int32_t columns;
  std::size_t skip;
  if (data[0] & 0x80) {
    if (size < 3) return 0;
    columns = static_cast<std::int16_t>(data[1] | (data[2] << 8));
    skip = 3;
  } else {
    columns = (data[0] & 0x3f) - 1;
    skip = 1;
  }
  const std::vector<unsigned char> in(data + skip, data + size);
  std::vector<unsigned char> buf = in;

  const std::int32_t rc = inflate_png_unfilter(buf.data(), buf.size(), columns);
  const reference_result ref = reference_unfilter(in, columns);
  FUZZ_CHECK(rc == ref.rc);
  FUZZ_CHECK(buf.size() == in.size());
  FUZZ_CHECK(quire_fuzz::same_bytes(buf.data(), ref.rows.data(), ref.rows.size()));
  // Untouched when there is no work: no columns, or no whole row.
  if (columns <= 0 || in.size() < static_cast<std::size_t>(columns) + 1) FUZZ_CHECK(buf == in);
  return 0;
}
