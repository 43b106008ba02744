// PNG predictor reversal: the worked rows of each filter type, the argument
// and length edge cases, and random images against an out-of-place decoder
// that writes each row to a separate buffer (so that in-place mistakes show).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

#include "quire.h"

namespace {

using bytes = std::vector<unsigned char>;

struct png_case {
  const char *name;
  bytes data;
  std::int32_t columns;
  std::int32_t result;
  bytes prefix;  // what the buffer starts with afterwards
};

TEST(PngUnfilter, Cases) {
  const png_case cases[] = {
      {"sub then up", {0x01, 0x0A, 0x05, 0x02, 0x01, 0x01}, 2, 0, {0x0A, 0x0F, 0x0B, 0x10}},
      {"none then paeth", {0x00, 0x0A, 0x14, 0x1E, 0x04, 0x02, 0x05, 0xFE}, 3, 0,
       {0x0A, 0x14, 0x1E, 0x0C, 0x19, 0x1C}},
      {"average, first row", {0x03, 0x64, 0x32}, 2, 0, {0x64, 0x64}},
      // Average takes the sum without overflow: (0xFF + 0xFF) / 2 = 0xFF.
      {"average of large bytes", {0x00, 0xFF, 0xFF, 0x03, 0x00, 0x00}, 2, 0, {0xFF, 0xFF, 0x7F, 0xBF}},
      {"none rows stay as they are", {0x00, 1, 2, 0x00, 3, 4}, 2, 0, {1, 2, 3, 4}},
      {"up wraps modulo 256", {0x00, 0xF0, 0x80, 0x02, 0x20, 0x90}, 2, 0, {0xF0, 0x80, 0x10, 0x10}},
      {"partial row after the last whole one ignored", {0x01, 1, 1, 0x02, 7}, 2, 0, {1, 2}},
      {"filter type 5 in the second row", {0x01, 0x0A, 0x05, 0x05, 0x01, 0x01}, 2, -1, {0x0A, 0x0F}},
      {"filter type 255 in the first row", {0xFF, 1, 2}, 2, -1, {}},
      {"columns 0", {0x00, 1, 2}, 0, -1, {0x00, 1, 2}},
      {"columns negative", {0x00, 1, 2}, -3, -1, {0x00, 1, 2}},
      {"shorter than a row", {0x01, 5, 6}, 3, 0, {0x01, 5, 6}},
  };
  for (const png_case &k : cases) {
    SCOPED_TRACE(k.name);
    bytes buf = k.data;
    EXPECT_EQ(inflate_png_unfilter(buf.data(), buf.size(), k.columns), k.result);
    ASSERT_GE(buf.size(), k.prefix.size());
    EXPECT_EQ(bytes(buf.begin(), buf.begin() + static_cast<long>(k.prefix.size())), k.prefix);
  }

  // Paeth ties: a wins a tie with c (second byte: a=1 b=4 c=3, p=2), and b
  // wins a tie with c (a=4 b=1 c=3, p=2).
  bytes tie_a = {0x00, 3, 4, 0x04, 0xFE, 0};
  EXPECT_EQ(inflate_png_unfilter(tie_a.data(), tie_a.size(), 2), 0);
  EXPECT_EQ(bytes(tie_a.begin(), tie_a.begin() + 4), (bytes{3, 4, 1, 1}));
  bytes tie_b = {0x00, 3, 1, 0x04, 1, 0};
  EXPECT_EQ(inflate_png_unfilter(tie_b.data(), tie_b.size(), 2), 0);
  EXPECT_EQ(bytes(tie_b.begin(), tie_b.begin() + 4), (bytes{3, 1, 4, 1}));

  EXPECT_EQ(inflate_png_unfilter(nullptr, 0, 4), 0);
  EXPECT_EQ(inflate_png_unfilter(nullptr, 10, 4), -1);
}

// The predictors as the PNG standard defines them, on separate rows.
unsigned paeth(int a, int b, int c) {
  int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
  if (pa <= pb && pa <= pc) return static_cast<unsigned>(a);
  return static_cast<unsigned>(pb <= pc ? b : c);
}

bytes unfilter_out_of_place(const bytes &in, std::size_t cols) {
  const std::size_t rows = in.size() / (cols + 1);
  bytes out(rows * cols);
  for (std::size_t r = 0; r < rows; ++r) {
    const unsigned t = in[r * (cols + 1)];
    for (std::size_t k = 0; k < cols; ++k) {
      int a = k ? out[r * cols + k - 1] : 0;
      int b = r ? out[(r - 1) * cols + k] : 0;
      int c = r && k ? out[(r - 1) * cols + k - 1] : 0;
      unsigned pred = t == 0 ? 0 : t == 1 ? a : t == 2 ? b : t == 3 ? (a + b) / 2 : paeth(a, b, c);
      out[r * cols + k] = static_cast<unsigned char>(in[r * (cols + 1) + 1 + k] + pred);
    }
  }
  return out;
}

// Ten rows of four columns: 50 bytes in, 40 out; row 0 (None) comes out
// unchanged at offset 0 and the others follow at offsets of 4.
TEST(PngUnfilter, TenRowsOfFour) {
  bytes buf;
  for (int r = 0; r < 10; ++r) {
    buf.push_back(static_cast<unsigned char>(r % 5));
    for (int k = 0; k < 4; ++k) buf.push_back(static_cast<unsigned char>(r * 37 + k * 11));
  }
  ASSERT_EQ(buf.size(), 50u);
  const bytes want = unfilter_out_of_place(buf, 4);
  ASSERT_EQ(want.size(), 40u);
  EXPECT_EQ(bytes(want.begin(), want.begin() + 4), bytes(buf.begin() + 1, buf.begin() + 5));
  EXPECT_EQ(inflate_png_unfilter(buf.data(), buf.size(), 4), 0);
  EXPECT_EQ(bytes(buf.begin(), buf.begin() + 40), want);
}

TEST(PngUnfilter, RandomImagesMatchOutOfPlaceDecoding) {
  std::mt19937 rng(77);
  for (int round = 0; round < 200; ++round) {
    const std::size_t cols = 1 + rng() % 40, rows = rng() % 30, extra = rng() % (cols + 1);
    bytes in(rows * (cols + 1) + extra);
    for (auto &c : in) c = static_cast<unsigned char>(rng() % 3 ? rng() % 16 : rng());
    for (std::size_t r = 0; r < rows; ++r) in[r * (cols + 1)] = static_cast<unsigned char>(rng() % 5);
    bytes want = unfilter_out_of_place(in, cols);
    bytes buf = in;
    ASSERT_EQ(inflate_png_unfilter(buf.data(), buf.size(), static_cast<std::int32_t>(cols)), 0);
    ASSERT_TRUE(std::equal(want.begin(), want.end(), buf.begin())) << "round " << round;
  }
}

}  // namespace
