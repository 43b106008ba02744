// Round trips: whatever the compressor writes, zlib's decoder and the
// library's own decoders give back the input; and the calling contract of
// qv_deflate.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "core/error.h"
#include "deflate_reader.h"
#include "quire.h"

using quire_test::deflate;
using quire_test::read_zlib;

namespace {

std::string random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  std::string s(n, '\0');
  for (auto &c : s) c = static_cast<char>(rng() & 0xff);
  return s;
}

// Text of words drawn with falling probabilities, like prose.
std::string prose(std::size_t n, unsigned seed) {
  static const char *words[] = {"the",  "of",     "and",   "a",      "to",     "in",
                                "is",   "page",   "object", "stream", "offset", "linearized",
                                "file", "viewer", "first", "hint",   "table",  "shared",
                                "with", "which",  "from",  "every",  "byte",   "reference"};
  std::mt19937 engine(seed);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  std::string s;
  while (s.size() < n) {
    std::uint32_t r = rng();
    std::size_t w = (r % 24) * ((r >> 8) % 24) / 24;  // low indexes more often
    s += words[w];
    s += (r >> 20) % 11 == 0 ? ".\n" : " ";
  }
  s.resize(n);
  return s;
}

// Text shaped like a PDF page content stream: operators and numbers.
std::string content_stream(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  std::string s;
  char line[160];
  while (s.size() < n) {
    std::uint32_t r = rng();
    switch (r % 4) {
      case 0:
        std::snprintf(line, sizeof line, "BT /F%u %u Tf %u.%02u %u.%02u Td (%s) Tj ET\n",
                      r % 5 + 1, 8 + r % 7, rng() % 600, rng() % 100, rng() % 800, rng() % 100,
                      (r >> 9) % 2 ? "Linearized output" : "hint stream");
        break;
      case 1:
        std::snprintf(line, sizeof line, "%u %u m %u %u l S\n", rng() % 612, rng() % 792,
                      rng() % 612, rng() % 792);
        break;
      case 2:
        std::snprintf(line, sizeof line, "q 1 0 0 1 %u %u cm 0 0 %u %u re f Q\n", rng() % 612,
                      rng() % 792, rng() % 100, rng() % 100);
        break;
      default:
        std::snprintf(line, sizeof line, "%.3f %.3f %.3f rg\n", (rng() % 1000) / 1000.0,
                      (rng() % 1000) / 1000.0, (rng() % 1000) / 1000.0);
    }
    s += line;
  }
  s.resize(n);
  return s;
}

std::string runs(std::size_t n, unsigned seed) {
  std::mt19937 engine(seed);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  std::string s;
  while (s.size() < n) s.append(1 + rng() % 700, static_cast<char>('A' + rng() % 3));
  s.resize(n);
  return s;
}


// The library's own decoders on a compressed stream: the bounded one on the
// whole zlib stream into a buffer of exactly the input's size, the raw one on
// the DEFLATE data between the header and the checksum.
void expect_own_decoders_give_back(const std::string &z, const std::string &in) {
  std::vector<unsigned char> dst(in.size() + 1);
  std::uint64_t out_len = 77;
  const auto *src = reinterpret_cast<const unsigned char *>(z.data());
  EXPECT_EQ(inflate_decompress(src, z.size(), dst.data(), in.size(), &out_len), 0);
  EXPECT_EQ(out_len, in.size());
  EXPECT_TRUE(std::string(reinterpret_cast<char *>(dst.data()), in.size()) == in);

  std::fill(dst.begin(), dst.end(), 0);
  ASSERT_GE(z.size(), 6u);
  EXPECT_EQ(qv_inflate(src + 2, z.size() - 6, dst.data(), in.size()),
            static_cast<std::int64_t>(in.size()));
  EXPECT_TRUE(std::string(reinterpret_cast<char *>(dst.data()), in.size()) == in);
}

}  // namespace

TEST(DeflateRoundTrip, EveryDecoderGivesTheInputBack) {
  struct row {
    const char *what;
    std::string in;
  } rows[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"two bytes", "\xff\xff"},
      {"prose", prose(50000, 1)},
      {"content stream", content_stream(200000, 2)},
      {"random", random_bytes(100000, 3)},
      {"runs", runs(300000, 4)},
      {"all zeros 5 MiB", std::string(5 << 20, '\0')},
      {"prose 1 MiB", prose(1 << 20, 5)},
      // Output beyond the first 1 MiB output block: it has to grow twice.
      {"random 3 MiB", random_bytes(3 << 20, 6)},
      {"mixed", prose(70000, 7) + random_bytes(70000, 8) + runs(70000, 9) +
                    content_stream(70000, 10)},
      {"every byte value", [] {
         std::string s;
         for (int k = 0; k < 4096; k++) s += static_cast<char>((k * 7 + k / 256) & 0xff);
         return s;
       }()},
  };
  for (const auto &r : rows) {
    SCOPED_TRACE(r.what);
    std::string z = deflate(r.in);
    ASSERT_GE(z.size(), 18u);

    // zlib's decoder, which also checks the Adler-32 trailer.
    std::vector<unsigned char> back(r.in.size() + 1);
    uLongf back_len = back.size();
    ASSERT_EQ(uncompress(back.data(), &back_len, reinterpret_cast<const Bytef *>(z.data()),
                         z.size()),
              Z_OK);
    ASSERT_EQ(back_len, r.in.size());
    EXPECT_TRUE(std::string(reinterpret_cast<char *>(back.data()), back_len) == r.in);

    expect_own_decoders_give_back(z, r.in);

    // Taken apart: complete codes, no match before its block, nothing after
    // the checksum, one block per 64 KiB.
    auto s = read_zlib(z);
    EXPECT_EQ(s.data, r.in);
    EXPECT_EQ(s.blocks.size(), r.in.empty() ? 1 : (r.in.size() + 65535) / 65536);
    EXPECT_EQ(s.adler, adler32(adler32(0, nullptr, 0),
                               reinterpret_cast<const Bytef *>(r.in.data()),
                               static_cast<uInt>(r.in.size())));
  }
}

// Short inputs over two to five symbols, of every length up to 600: matches
// that end at the last byte, runs cut by the end, blocks of one token.
TEST(DeflateRoundTrip, ShortInputsOfFewSymbols) {
  std::mt19937 rng(21);
  for (std::size_t n = 0; n <= 600; n++) {
    std::string in(n, '\0');
    unsigned symbols = 2 + static_cast<unsigned>(n % 4);
    for (auto &c : in) c = static_cast<char>('a' + rng() % symbols);
    std::string z = deflate(in);
    auto s = read_zlib(z);
    ASSERT_EQ(s.data, in) << "length " << n;
    uLongf back_len = n + 1;
    std::vector<unsigned char> back(back_len);
    ASSERT_EQ(uncompress(back.data(), &back_len, reinterpret_cast<const Bytef *>(z.data()),
                         z.size()),
              Z_OK)
        << "length " << n;
    expect_own_decoders_give_back(z, in);
    if (HasFailure()) FAIL() << "length " << n;
  }
}

TEST(DeflateRoundTrip, CompressesWhatRepeats) {
  // Not a format rule, but a compressor that stopped matching would still
  // round-trip: the sizes show that it finds the repeats.
  EXPECT_LT(deflate(std::string(1 << 20, 'a')).size(), 4000u);
  EXPECT_LT(deflate(content_stream(1 << 20, 11)).size(), (1u << 20) / 3);
  std::string r = random_bytes(1 << 16, 12);
  EXPECT_LT(deflate(r).size(), r.size() + r.size() / 50);
}

TEST(DeflateContract, RefusesMissingPointersAndWritesNothing) {
  unsigned char *out = reinterpret_cast<unsigned char *>(0x1);
  std::uint64_t out_len = 77;
  const unsigned char in[3] = {1, 2, 3};
  EXPECT_EQ(qv_deflate(nullptr, 3, &out, &out_len), -1);
  EXPECT_EQ(qv_deflate(in, 3, nullptr, &out_len), -1);
  EXPECT_EQ(qv_deflate(in, 3, &out, nullptr), -1);
  EXPECT_EQ(out, reinterpret_cast<unsigned char *>(0x1));
  EXPECT_EQ(out_len, 77u);
}

TEST(DeflateContract, LeavesTheErrorTextAlone) {
  quire::set_error(quire::error_kind::cannot_open, "in.pdf");
  std::string in = prose(100000, 13);
  std::string z = deflate(in);
  EXPECT_FALSE(z.empty());
  EXPECT_STREQ(quire_last_error(), "cannot open 'in.pdf'");
  EXPECT_EQ(quire::last_error_kind(), quire::error_kind::cannot_open);
  quire::clear_error();
  deflate("");
  EXPECT_STREQ(quire_last_error(), "");
}
