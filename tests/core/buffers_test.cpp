/*
 * Checks the growing byte buffer and the bit packer by their contents and by their exact lengths
 * and capacities. The buffer tests append through the text, raw-byte and printf calls and look for
 * a zero byte after the content, which counts towards capacity but not length. The bit tests write
 * fields into a fresh writer, flush where a partial byte is pending and compare the whole bytes,
 * once against a bit-at-a-time model.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/bit_writer.h"
#include "core/byte_buf.h"

using namespace quire;

TEST(ByteBuf, FirstAppendGivesStorage) {
  byte_buf b;
  buf_str(b, "hello");
  EXPECT_EQ(b.len, 5u);
  EXPECT_EQ(b.cap, 65536u);
  EXPECT_EQ(b.view(), "hello");
  EXPECT_EQ(b.data[5], 0);

  // An append of no bytes still allocates, so the data can be read as an empty string; the empty
  // printf below leaves the buffer without storage.
  byte_buf e;
  buf_bytes(e, "", 0);
  ASSERT_TRUE(e.data);
  EXPECT_EQ(e.len, 0u);
  EXPECT_EQ(e.data[0], 0);
}

TEST(ByteBuf, GrowthRoomsForTheNul) {
  struct row {
    std::uint64_t prefill, add, cap_after;
  } rows[] = {
      {65534, 1, 65536},    // 65535 bytes of content still fit
      {65535, 1, 131072},   // the 65536th byte doubles
      {0, 4 * 65536, 524288},  // the NUL needs room too: three doublings
  };
  for (const auto &r : rows) {
    byte_buf b;
    buf_init(b);
    std::vector<unsigned char> fill(r.prefill, 'a'), more(r.add, 'b');
    buf_bytes(b, fill.data(), fill.size());
    buf_bytes(b, more.data(), more.size());
    EXPECT_EQ(b.cap, r.cap_after) << r.prefill << "+" << r.add;
    EXPECT_EQ(b.len, r.prefill + r.add);
    EXPECT_EQ(b.data[b.len], 0);
    EXPECT_EQ(b.data[b.len - 1], 'b');
  }
}

TEST(ByteBuf, Printf) {
  byte_buf b;
  buf_printf(b, "%d 0 obj\n", 12);
  EXPECT_EQ(b.view(), "12 0 obj\n");
  EXPECT_EQ(b.len, 9u);

  byte_buf empty;
  buf_printf(empty, "%s", "");
  EXPECT_FALSE(empty.data);
  EXPECT_EQ(empty.cap, 0u);
}

TEST(ByteBuf, ExactInitFitsAndStillGrows) {
  byte_buf b;
  buf_init_exact(b, 3);
  buf_str(b, "abc");
  EXPECT_EQ(b.cap, 4u);
  // Four bytes and the NUL need 5, one more than the exact capacity of 4.
  buf_str(b, "d");
  EXPECT_EQ(b.view(), "abcd");
  EXPECT_GE(b.cap, 5u);
}

namespace {
// Bits still pending in the writer are not included until they fill a byte or are flushed.
std::vector<unsigned char> bytes_of(const bit_writer &w) {
  return std::vector<unsigned char>(w.data.get(), w.data.get() + w.len);
}
}  // namespace

TEST(BitWriter, FieldsMostSignificantFirst) {
  bit_writer w;
  bit_init(w, 4096);
  // 101 followed by 00001 makes 10100001, which is 0xA1.
  bit_write(w, 5, 3);
  bit_write(w, 1, 5);
  EXPECT_EQ(bytes_of(w), (std::vector<unsigned char>{0xA1}));
  EXPECT_EQ(w.nbits, 0);

  bit_writer w32;
  bit_init(w32, 4096);
  bit_write(w32, 1, 32);
  EXPECT_EQ(bytes_of(w32), (std::vector<unsigned char>{0, 0, 0, 1}));

  bit_writer w4;
  bit_init(w4, 4096);
  // Only the low 4 bits of 0xFF are kept; the flush pads them with zeros on the right, and a
  // second flush adds nothing.
  bit_write(w4, 0xFF, 4);
  EXPECT_EQ(w4.len, 0u);
  bit_write(w4, 0, 0);
  EXPECT_EQ(w4.nbits, 4);
  bit_flush(w4);
  EXPECT_EQ(bytes_of(w4), (std::vector<unsigned char>{0xF0}));
  bit_flush(w4);
  EXPECT_EQ(w4.len, 1u);
}

TEST(BitWriter, RandomFieldsMatchBitByBit) {
  // Fields of every width from 0 to 32, values with bits above the width
  // set, against bits appended one at a time.
  std::mt19937 rng(13);
  for (int round = 0; round < 200; ++round) {
    bit_writer w;
    // Starting at one byte makes the longer rounds grow the storage between fields.
    bit_init(w, 1);
    std::vector<int> bits;
    const int fields = 1 + static_cast<int>(rng() % 40);
    for (int f = 0; f < fields; ++f) {
      const int width = static_cast<int>(rng() % 33);
      const std::uint32_t value = static_cast<std::uint32_t>(rng());
      bit_write(w, value, width);
      for (int i = width - 1; i >= 0; --i) bits.push_back((value >> i) & 1);
    }
    bit_flush(w);
    while (bits.size() % 8) bits.push_back(0);
    std::vector<unsigned char> want(bits.size() / 8, 0);
    // Bit 0 lands in the top bit of byte 0; bit 10 goes to byte 1, shifted left by 5.
    for (std::size_t i = 0; i < bits.size(); ++i)
      want[i / 8] = static_cast<unsigned char>(want[i / 8] | bits[i] << (7 - i % 8));
    ASSERT_EQ(bytes_of(w), want) << "round " << round;
    EXPECT_EQ(w.nbits, 0);
  }
}

TEST(BitWriter, DoublesWhenFull) {
  bit_writer w;
  bit_init(w, 1);
  bit_write(w, 0x12, 8);
  // Unlike the byte buffer, a full writer keeps no room for a NUL, so one byte fits capacity 1.
  EXPECT_EQ(w.cap, 1u);
  bit_write(w, 0x34, 8);
  EXPECT_EQ(w.cap, 2u);
  EXPECT_EQ(bytes_of(w), (std::vector<unsigned char>{0x12, 0x34}));
}
