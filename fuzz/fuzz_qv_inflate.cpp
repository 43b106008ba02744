// Fuzz target: qv_inflate, the raw DEFLATE inflater.
//
// Properties: the result is -1 or a length within the capacity; a capacity of
// exactly that length gives the same bytes and one byte less gives -1; a
// stream that zlib decodes completely decodes to the same bytes; the bounded
// decoder, given the same data behind a zlib header, decodes a prefix of the
// same bytes (it refuses some codes that the inflater accepts).
#include <cstring>

#include "fuzz_support.h"
#include "quire.h"
#include "zlib_reference.h"

namespace {

constexpr std::uint64_t room = 4u << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::vector<unsigned char> dst(room);
  const std::int64_t n = qv_inflate(data, size, dst.data(), room);
  FUZZ_CHECK(n >= -1 && n <= static_cast<std::int64_t>(room));

  std::vector<unsigned char> ref;
  const bool zlib_ok = quire_fuzz::zlib_decode(data, size, -15, room, ref);
  if (zlib_ok) {
    FUZZ_CHECK(n == static_cast<std::int64_t>(ref.size()));
    FUZZ_CHECK(quire_fuzz::same_bytes(ref.data(), dst.data(), ref.size()));
  }
  if (n < 0) return 0;
  const auto len = static_cast<std::uint64_t>(n);

  // Exact capacity, then one byte short.
  std::vector<unsigned char> exact(len + 1);
  FUZZ_CHECK(qv_inflate(data, size, exact.data(), len) == n);
  FUZZ_CHECK(quire_fuzz::same_bytes(exact.data(), dst.data(), len));
  if (len > 0) FUZZ_CHECK(qv_inflate(data, size, exact.data(), len - 1) == -1);

  // The same data as a zlib-format stream (header 78 01, no trailer).
  std::vector<unsigned char> framed(size + 2);
  framed[0] = 0x78;
  framed[1] = 0x01;
  if (size) std::memcpy(framed.data() + 2, data, size);
  std::vector<unsigned char> other(len + 1);
  std::uint64_t m = 12345;
  FUZZ_CHECK(inflate_decompress(framed.data(), framed.size(), other.data(), len, &m) == 0);
  FUZZ_CHECK(m <= len);
  FUZZ_CHECK(quire_fuzz::same_bytes(other.data(), dst.data(), m));
  if (zlib_ok) FUZZ_CHECK(m == len);
  return 0;
}
