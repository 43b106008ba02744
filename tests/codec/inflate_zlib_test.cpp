// Both decoders on streams made by zlib, at every level and with every
// strategy, and on the compressed streams of real PDF files: they must give
// back exactly the bytes zlib gives back.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <cstring>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "inflate_craft.h"
#include "zlib_control.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {


// Text that looks like a PDF content stream: operators, numbers, strings.
bytes content_stream(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  static const char *const ops[] = {" Td\n", " Tf\n", " TJ\n", " re f\n", " cm\n", " l\n", " m\n", " Tj\n"};
  std::string s = "BT\n";
  while (s.size() < n) {
    s += std::to_string(rng() % 600) + "." + std::to_string(rng() % 100) + " ";
    s += std::to_string(rng() % 800);
    if (rng() % 3 == 0) s += " (Lorem ipsum dolor sit amet " + std::to_string(rng() % 50) + ")";
    s += ops[rng() % 8];
  }
  s.resize(n);
  return to_bytes(s);
}

bytes random_bytes(std::size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  bytes b(n);
  for (auto &c : b) c = static_cast<unsigned char>(rng());
  return b;
}

struct input_case {
  const char *name;
  bytes data;
};

std::vector<input_case> inputs() {
  std::string words;
  for (int i = 0; words.size() < 100000; ++i)
    words += "the quick brown fox " + std::to_string(i % 97) + " jumps over the lazy dog\n";
  bytes runs;
  for (int i = 0; i < 40000; ++i) runs.insert(runs.end(), static_cast<std::size_t>(1 + i % 300), static_cast<unsigned char>(i % 7));
  runs.resize(200000);
  bytes big = content_stream(1200000, 7);
  bytes mixed = random_bytes(300000, 3);
  mixed.insert(mixed.end(), big.begin(), big.begin() + 300000);
  return {
      {"empty", {}},
      {"one_byte", {'x'}},
      {"text", to_bytes(words)},
      {"content_stream", content_stream(60000, 1)},
      {"random", random_bytes(70000, 2)},
      {"runs", runs},
      {"mixed", mixed},
      {"content_1_2_MiB", big},
  };
}

// Decodes z with both decoders and checks them against the original.
void expect_both_decode(const bytes &z, const bytes &raw, const bytes &want, const std::string &what) {
  SCOPED_TRACE(what);
  bytes dst(want.size() + 1, 0xEE);
  std::uint64_t n = 0;
  ASSERT_EQ(inflate_decompress(z.data(), z.size(), dst.data(), want.size(), &n), 0);
  ASSERT_EQ(n, want.size());
  EXPECT_TRUE(std::equal(want.begin(), want.end(), dst.begin()));
  EXPECT_EQ(dst[want.size()], 0xEE);

  std::fill(dst.begin(), dst.end(), 0xEE);
  ASSERT_EQ(qv_inflate(raw.data(), raw.size(), dst.data(), want.size()), static_cast<std::int64_t>(want.size()));
  EXPECT_TRUE(std::equal(want.begin(), want.end(), dst.begin()));
  EXPECT_EQ(dst[want.size()], 0xEE);
}

TEST(InflateZlib, EveryLevelAndStrategy) {
  const int strategies[] = {Z_DEFAULT_STRATEGY, Z_FILTERED, Z_HUFFMAN_ONLY, Z_RLE, Z_FIXED};
  for (const input_case &in : inputs()) {
    for (int strategy : strategies) {
      for (int level = 0; level <= 9; ++level) {
        // Level 9 on the largest input only with the default strategy, to
        // keep the run short; the smaller inputs cover the rest.
        if (in.data.size() > 1000000 && level != 6 && level != 1 && level != 9) continue;
        bytes z = zlib_compress(in.data, level, strategy);
        bytes raw = zlib_compress(in.data, level, strategy, -15);
        expect_both_decode(z, raw, in.data,
                           std::string(in.name) + " level " + std::to_string(level) + " strategy " +
                               std::to_string(strategy));
        if (HasFatalFailure()) return;
      }
    }
  }
}

// Capacity and framing on zlib's output: exact capacity succeeds and one byte
// less fails, count-only gives the size, and the trailer is never needed.
TEST(InflateZlib, CapacityCountOnlyAndTrailer) {
  for (const input_case &in : inputs()) {
    if (in.data.empty()) continue;
    SCOPED_TRACE(in.name);
    bytes z = zlib_compress(in.data, 6, Z_DEFAULT_STRATEGY);
    bytes raw = zlib_compress(in.data, 6, Z_DEFAULT_STRATEGY, -15);
    const std::uint64_t size = in.data.size();
    bytes dst(size);
    std::uint64_t n = 7;
    EXPECT_EQ(inflate_decompress(z.data(), z.size(), dst.data(), size - 1, &n), -1);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(qv_inflate(raw.data(), raw.size(), dst.data(), size - 1), -1);

    EXPECT_EQ(inflate_decompress(z.data(), z.size(), count_only, 0, &n), 0);
    EXPECT_EQ(n, size);

    bytes no_trailer(z.begin(), z.end() - 4);
    EXPECT_EQ(inflate_decompress(no_trailer.data(), no_trailer.size(), dst.data(), size, &n), 0);
    EXPECT_EQ(n, size);
    bytes bad_trailer = z;
    bad_trailer.back() ^= 0x55;
    EXPECT_EQ(inflate_decompress(bad_trailer.data(), bad_trailer.size(), dst.data(), size, &n), 0);
    EXPECT_EQ(n, size);
  }
}

// Window sizes other than 32 KiB give other header bytes; all decode.
TEST(InflateZlib, EveryWindowSize) {
  bytes data = content_stream(50000, 9);
  for (int wb = 9; wb <= 15; ++wb) {
    bytes z = zlib_compress(data, 6, Z_DEFAULT_STRATEGY, wb);
    bytes raw = zlib_compress(data, 6, Z_DEFAULT_STRATEGY, -wb);
    expect_both_decode(z, raw, data, "window bits " + std::to_string(wb));
  }
}

// Cut short anywhere before its last byte of DEFLATE data, a stream gives -1
// and length 0 (qv_inflate: -1), whatever was decoded before the end.
TEST(InflateZlib, TruncatedAnywhere) {
  bytes text = content_stream(3000, 4);
  struct source {
    const char *name;
    int level, strategy;
  };
  const source sources[] = {{"stored", 0, Z_DEFAULT_STRATEGY},
                            {"fixed", 6, Z_FIXED},
                            {"dynamic", 9, Z_DEFAULT_STRATEGY},
                            {"huffman only", 6, Z_HUFFMAN_ONLY}};
  for (const source &s : sources) {
    SCOPED_TRACE(s.name);
    bytes z = zlib_compress(text, s.level, s.strategy);
    const std::size_t data_end = z.size() - 4;  // the Adler-32 follows
    bytes dst(text.size());
    for (std::size_t len = 0; len < data_end; ++len) {
      std::uint64_t n = 5;
      ASSERT_EQ(inflate_decompress(z.data(), len, dst.data(), dst.size(), &n), -1) << len;
      ASSERT_EQ(n, 0u);
      ASSERT_EQ(inflate_decompress(z.data(), len, count_only, 0, &n), -1) << len;
      if (len >= 2) ASSERT_EQ(qv_inflate(z.data() + 2, len - 2, dst.data(), dst.size()), -1) << len;
    }
    std::uint64_t n = 0;
    EXPECT_EQ(inflate_decompress(z.data(), data_end, dst.data(), dst.size(), &n), 0);
    EXPECT_EQ(n, text.size());
    EXPECT_EQ(qv_inflate(z.data() + 2, data_end - 2, dst.data(), dst.size()),
              static_cast<std::int64_t>(text.size()));
  }
}

// 'at_page_end' - bytes placed so that their last one is the last byte before
// a page that may not be read: a read past them ends the test program.
class at_page_end {
 public:
  explicit at_page_end(const bytes &b) {
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    span_ = (b.size() / page + 2) * page;
    void *p = mmap(nullptr, span_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(p, MAP_FAILED);
    base_ = static_cast<unsigned char *>(p);
    EXPECT_EQ(mprotect(base_ + span_ - page, page, PROT_NONE), 0);
    data_ = base_ + span_ - page - b.size();
    if (!b.empty()) std::memcpy(data_, b.data(), b.size());
  }
  ~at_page_end() { munmap(base_, span_); }
  at_page_end(const at_page_end &) = delete;
  at_page_end &operator=(const at_page_end &) = delete;
  const unsigned char *data() const { return data_; }

 private:
  unsigned char *base_ = nullptr, *data_ = nullptr;
  std::size_t span_ = 0;
};

// inflate_decompress reads within its src_len bytes only, whatever comes
// after the final block there (nothing, the trailer, other bytes), and what
// comes after the final block does not change the result; a stream cut short
// is read up to its last byte and no further.
TEST(InflateZlib, ReadsWithinSrcLenOnly) {
  bytes text = content_stream(20000, 5);
  struct source {
    const char *name;
    int level, strategy;
  };
  const source sources[] = {{"stored", 0, Z_DEFAULT_STRATEGY}, {"fixed", 6, Z_FIXED}, {"dynamic", 9, Z_DEFAULT_STRATEGY}};
  for (const source &s : sources) {
    SCOPED_TRACE(s.name);
    const bytes z = zlib_compress(text, s.level, s.strategy);
    const std::size_t data_end = z.size() - 4;  // the Adler-32 follows
    bytes dst(text.size());
    for (std::size_t after = 0; after <= 16; ++after) {
      for (unsigned char fill : {0x00, 0xFF, 0x5A}) {
        bytes src(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(data_end));
        src.insert(src.end(), after, fill);
        at_page_end placed(src);
        std::uint64_t n = 0;
        ASSERT_EQ(inflate_decompress(placed.data(), src.size(), dst.data(), dst.size(), &n), 0) << after;
        ASSERT_EQ(n, text.size()) << after;
        ASSERT_TRUE(dst == text) << after;
      }
    }
    for (std::size_t len : {data_end - 1, data_end / 2, std::size_t{3}}) {
      at_page_end placed(bytes(z.begin(), z.begin() + static_cast<std::ptrdiff_t>(len)));
      std::uint64_t n = 0;
      EXPECT_EQ(inflate_decompress(placed.data(), len, dst.data(), dst.size(), &n), -1) << len;
    }
  }
}

// The compressed streams of the corpus: every stream zlib decodes in a few
// real PDF files, from several producers.
TEST(InflateZlib, CorpusStreams) {
  const std::string dir = corpus_dir();
  if (dir.empty()) GTEST_SKIP() << "no corpus";
  int checked = 0;
  for (const manifest_row &row : corpus_manifest()) {
    const std::string &file = row.at("file");
    if (row.count("encrypted") && row.at("encrypted") != "no" && !row.at("encrypted").empty()) continue;
    std::string pdf = read_file(dir + "/" + file);
    if (pdf.size() > 8000000) continue;
    int in_file = 0;
    for (std::size_t at = pdf.find("stream"); at != std::string::npos && in_file < 60;
         at = pdf.find("stream", at + 6)) {
      std::size_t start = at + 6;
      if (start < pdf.size() && pdf[start] == '\r') ++start;
      if (start >= pdf.size() || pdf[start] != '\n') continue;
      ++start;
      // Let zlib find the stream's end and its content.
      z_stream z{};
      inflateInit(&z);
      z.next_in = reinterpret_cast<unsigned char *>(&pdf[start]);
      z.avail_in = static_cast<uInt>(pdf.size() - start);
      bytes want;
      unsigned char chunk[65536];
      int r;
      do {
        z.next_out = chunk;
        z.avail_out = sizeof chunk;
        r = inflate(&z, Z_NO_FLUSH);
        want.insert(want.end(), chunk, chunk + (sizeof chunk - z.avail_out));
      } while (r == Z_OK && want.size() < 64000000);
      const std::size_t used = z.total_in;
      inflateEnd(&z);
      if (r != Z_STREAM_END) continue;

      const auto *src = reinterpret_cast<const unsigned char *>(&pdf[start]);
      bytes dst(want.size() + 1);
      std::uint64_t n = 0;
      // The bounded decoder gets the rest of the file: it must stop by itself.
      ASSERT_EQ(inflate_decompress(src, pdf.size() - start, dst.data(), want.size(), &n), 0) << file << " @" << start;
      ASSERT_EQ(n, want.size()) << file << " @" << start;
      ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.begin())) << file << " @" << start;
      ASSERT_EQ(qv_inflate(src + 2, used - 2, dst.data(), want.size()), static_cast<std::int64_t>(want.size()))
          << file << " @" << start;
      ASSERT_TRUE(std::equal(want.begin(), want.end(), dst.begin())) << file << " @" << start;
      ++in_file;
      ++checked;
    }
  }
  EXPECT_GT(checked, 100);
}

}  // namespace
