// inflate_decompress: decodes a zlib-format stream into a buffer of fixed
// capacity, every read and write bounded.
//
// Of the RFC 1950 framing only what decoding needs is tested: the compression
// method in the low four bits of the first byte must be 8 (DEFLATE) and the
// preset-dictionary bit (0x20 of the second byte) must be clear. The window
// size, the header check bits and the Adler-32 trailer are not looked at.
#include "codec/bounded_inflate.h"

#include "codec/bit_reader.h"
#include "codec/inflate_blocks.h"
#include "quire.h"

namespace quire {

namespace {

// 'decode()' - the header checks, then the blocks with the strict code policy.
std::int32_t decode(const unsigned char *src, std::uint64_t src_len, unsigned char *dst, std::uint64_t cap,
                    bool count_only, std::uint64_t *out_len) {
  *out_len = 0;
  if (src == nullptr || src_len < 2 || cap > bd_max_capacity) return -1;
  if ((src[0] & 0x0F) != 8 || (src[1] & 0x20) != 0) return -1;
  if (!count_only && dst == nullptr && cap != 0) return -1;

  bit_reader in;
  bit_init(in, src + 2, src_len - 2);
  inflate_out o;
  o.out = count_only ? nullptr : dst;
  o.out_cap = cap;
  switch (inflate_blocks(in, o, code_policy::strict, count_only)) {
    case inflate_result::short_input:
    case inflate_result::full:
      return -1;
    default:  // the final block's end, or a data error: what was decoded before it stands
      *out_len = o.out_count;
      return 0;
  }
}

}  // namespace

std::int32_t bounded_inflate(const unsigned char *src, std::uint64_t src_len, unsigned char *dst,
                             std::uint64_t cap, std::uint64_t *out_len) {
  return decode(src, src_len, dst, cap, false, out_len);
}

std::int32_t bounded_inflate_size(const unsigned char *src, std::uint64_t src_len, std::uint64_t *size) {
  return decode(src, src_len, nullptr, 0, true, size);
}

}  // namespace quire

// The destination pointer (all bits set) that asks for a count-only run; no
// exception can leave the decode, and none crosses the ABI if one ever could.
extern "C" QUIRE_API int32_t inflate_decompress(const unsigned char *src, uint64_t src_len,
                                                unsigned char *dst, uint64_t dst_cap,
                                                uint64_t *out_len) {
  using namespace quire;
  if (out_len == nullptr) return -1;
  try {
    if (dst == reinterpret_cast<unsigned char *>(~std::uintptr_t{0})) {
      *out_len = 0;
      return dst_cap > bd_max_capacity ? -1 : bounded_inflate_size(src, src_len, out_len);
    }
    return bounded_inflate(src, src_len, dst, dst_cap, out_len);
  } catch (...) {
    return -1;
  }
}
