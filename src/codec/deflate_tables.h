// The fixed tables of the DEFLATE format (RFC 1951, section 3.2.5 and 3.2.7).
#pragma once

#include <array>
#include <cstdint>

namespace quire {

// Length codes 257 to 285: base length and extra bits.
inline constexpr std::uint16_t deflate_len_base[29] = {
    3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31,
    35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
inline constexpr std::uint8_t deflate_len_extra[29] = {
    0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};

// Distance codes 0 to 29: base distance and extra bits.
inline constexpr std::uint16_t deflate_dist_base[30] = {
    1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr std::uint8_t deflate_dist_extra[30] = {
    0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The order in which code-length code lengths are sent in a dynamic block header.
inline constexpr std::uint8_t deflate_cl_order[19] = {
    16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Length 3 to 258 -> k, the largest index with deflate_len_base[k] <= length
// (the symbol is 257 + k).
inline constexpr std::array<std::uint8_t, 259> deflate_len_index = [] {
  std::array<std::uint8_t, 259> t{};
  for (int l = 3; l <= 258; l++) {
    int k = 0;
    while (k < 28 && deflate_len_base[k + 1] <= l) k++;
    t[l] = static_cast<std::uint8_t>(k);
  }
  return t;
}();

// Distance -> code j, the largest index with deflate_dist_base[j] <=
// distance. Distances 1 to 256 are looked up at d - 1; above that every
// code's range starts at a multiple of 128 past 1, so (d - 1) / 128 decides,
// at 256 + that.
inline constexpr std::array<std::uint8_t, 512> deflate_dist_index = [] {
  auto code_of = [](int d) {
    int j = 0;
    while (j < 29 && deflate_dist_base[j + 1] <= d) j++;
    return static_cast<std::uint8_t>(j);
  };
  std::array<std::uint8_t, 512> t{};
  for (int d = 1; d <= 256; d++) t[d - 1] = code_of(d);
  for (int q = 2; q < 256; q++) t[256 + q] = code_of(q * 128 + 1);
  return t;
}();

// 'deflate_dist_code()' - the code of distance d (1 to 32768).
inline int deflate_dist_code(unsigned d) {
  return d <= 256 ? deflate_dist_index[d - 1] : deflate_dist_index[256 + ((d - 1) >> 7)];
}

}  // namespace quire
