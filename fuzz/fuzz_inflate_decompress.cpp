// Fuzz target: inflate_decompress, the bounded decoder of zlib-format streams.
//
// Properties: the result is 0 or -1, and the length 0 after -1; a count-only
// run and a run into a buffer of exactly the counted size agree; one byte
// less does not fit; a stream that zlib decodes completely decodes to the same
// bytes.
#include <cstring>

#include "fuzz_support.h"
#include "quire.h"
#include "zlib_reference.h"

namespace {

constexpr std::uint64_t one_gib = 1073741824;
constexpr std::uint64_t decode_limit = 32u << 20;  // larger outputs are only counted
unsigned char *const count_only = reinterpret_cast<unsigned char *>(UINTPTR_MAX);

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // Count only.
  std::uint64_t counted = 12345;
  const std::int32_t rc = inflate_decompress(data, size, count_only, one_gib, &counted);
  FUZZ_CHECK(rc == 0 || rc == -1);
  if (rc == -1) FUZZ_CHECK(counted == 0);

  // Decode into a buffer of the counted size; one byte less must not fit.
  if (rc == 0 && counted <= decode_limit) {
    std::vector<unsigned char> dst(counted + 1);
    std::uint64_t n = 12345;
    FUZZ_CHECK(inflate_decompress(data, size, dst.data(), counted, &n) == 0);
    FUZZ_CHECK(n == counted);
    if (counted > 0) {
      std::uint64_t m = 12345;
      FUZZ_CHECK(inflate_decompress(data, size, dst.data(), counted - 1, &m) == -1);
      FUZZ_CHECK(m == 0);
    }

    // zlib as the control.
    std::vector<unsigned char> ref;
    if (quire_fuzz::zlib_decode(data, size, 15, decode_limit, ref)) {
      FUZZ_CHECK(ref.size() == counted);
      FUZZ_CHECK(quire_fuzz::same_bytes(ref.data(), dst.data(), ref.size()));
    }
  } else if (rc == -1) {
    // A stream that the decoder cannot finish is one zlib cannot either
    // (zlib's format checks are a superset of the decoder's).
    std::vector<unsigned char> ref;
    FUZZ_CHECK(!quire_fuzz::zlib_decode(data, size, 15, decode_limit, ref));
  }

  // A small fixed buffer: the result and length stay within it.
  unsigned char small[256];
  std::uint64_t n = 12345;
  const std::int32_t rs = inflate_decompress(data, size, small, sizeof small, &n);
  FUZZ_CHECK(rs == 0 || rs == -1);
  FUZZ_CHECK(rs == 0 ? n <= sizeof small : n == 0);
  if (rs == 0) FUZZ_CHECK(rc == 0 && n == counted);
  return 0;
}
