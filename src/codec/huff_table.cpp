// The fixed Huffman code of DEFLATE, as tables built at compile time.
#include "codec/huff_table.h"

namespace quire {

namespace {

// Literal/length codes: 8 bits for 0-143, 9 for 144-255, 7 for 256-279 and 8
// for 280-287 (RFC 1951, section 3.2.6).
constexpr huff_table make_fixed_litlen() {
  std::uint8_t lengths[288] = {};
  for (int i = 0; i < 288; ++i) lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  huff_table t{};
  construct(t, lengths, 288, huff_alphabet::litlen);
  return t;
}

// Distance codes: 5 bits each for 0-29; the two codes that 30 and 31 would
// have are left unused, so the code is incomplete.
constexpr huff_table make_fixed_distance() {
  std::uint8_t lengths[30] = {};
  for (auto &len : lengths) len = 5;
  huff_table t{};
  construct(t, lengths, 30, huff_alphabet::distance);
  return t;
}

constexpr huff_table fixed_litlen = make_fixed_litlen();
constexpr huff_table fixed_distance = make_fixed_distance();

}  // namespace

const huff_table &huff_fixed_litlen() { return fixed_litlen; }
const huff_table &huff_fixed_distance() { return fixed_distance; }

}  // namespace quire
