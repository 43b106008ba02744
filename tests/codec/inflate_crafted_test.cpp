// Both decoders on small hand-made streams, one per way a stream can end:
// normally, short of input, short of room, or on each kind of data error.
// inflate_decompress separates data errors (0 and the length decoded before
// the fault) from shortfalls (-1, length 0); qv_inflate gives -1 for all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/error.h"
#include "inflate_craft.h"
#include "inflate_reference.h"
#include "quire.h"

using namespace quire_test;

namespace {

unsigned char *const count_only = reinterpret_cast<unsigned char *>(~std::uintptr_t{0});

struct bd_outcome {
  std::int32_t result;
  std::uint64_t out_len;
  std::string out;  // the first out_len bytes of the destination after 0
};

bd_outcome run_bd(const bytes &z, std::uint64_t cap) {
  std::vector<unsigned char> dst(cap + 1, 0xEE);
  bd_outcome o{};
  o.out_len = 12345;
  o.result = inflate_decompress(z.data(), z.size(), dst.data(), cap, &o.out_len);
  if (o.result == 0) o.out.assign(reinterpret_cast<char *>(dst.data()), o.out_len);
  EXPECT_EQ(dst[cap], 0xEE) << "wrote past the capacity";
  return o;
}

std::int64_t run_qv(const bytes &raw, std::uint64_t cap, std::string *out = nullptr) {
  std::vector<unsigned char> dst(cap + 1, 0xEE);
  std::int64_t r = qv_inflate(raw.data(), raw.size(), dst.data(), cap);
  EXPECT_EQ(dst[cap], 0xEE) << "wrote past the capacity";
  if (out) out->assign(reinterpret_cast<char *>(dst.data()), r > 0 ? static_cast<std::size_t>(r) : 0);
  return r;
}

// A dynamic block of the given lengths whose data is the symbols syms.
bytes dynamic_block(craft c, bool final, const std::vector<int> &lit, const std::vector<int> &dist,
                    const std::vector<int> &syms, const std::vector<int> &cl = {}) {
  dynamic_header(c, final, lit, dist, cl);
  for (int s : syms) put_sym(c, lit, s);
  return c.done();
}

// Literal/length code lengths with the given symbols set: as many as the
// highest symbol needs, at least 257.
std::vector<int> lit_lengths(std::vector<std::pair<int, int>> set) {
  int n_lit = 257;
  for (auto [sym, len] : set) n_lit = std::max(n_lit, sym + 1);
  std::vector<int> l(static_cast<std::size_t>(n_lit), 0);
  for (auto [sym, len] : set) l[static_cast<std::size_t>(sym)] = len;
  return l;
}

craft after_abc() {
  craft c;
  c.stored(false, "abc");
  return c;
}

struct crafted_case {
  const char *name;
  std::function<bytes()> raw;
  std::uint64_t cap;
  std::int32_t bd_result;
  std::uint64_t bd_len;
  std::string bd_out;
  std::int64_t qv_result;  // qv_inflate: decoded size or -1
};

std::vector<crafted_case> crafted_cases() {
  const std::vector<int> no_dist(1, 0);
  const auto a = static_cast<int>('a');
  return {
      // Stored blocks.
      {"stored final", [] { return craft().stored(true, "abc").done(); }, 3, 0, 3, "abc", 3},
      {"stored does not fit", [] { return craft().stored(true, "abc").done(); }, 2, -1, 0, "", -1},
      {"stored LEN and NLEN cut short",
       [] { return craft().put(1, 1).put(0, 2).byte(3).byte(0).byte(0xFC).done(); }, 8, -1, 0, "", -1},
      {"stored fewer than LEN bytes",
       [] {
         bytes b = craft().stored(true, "abc").done();
         b.pop_back();
         return b;
       },
       8, -1, 0, "", -1},
      {"stored NLEN wrong as first block", [] { return craft().stored(true, "abc", 0x1234).done(); }, 8, 0,
       0, "", -1},
      {"stored then block type 3", [] { return after_abc().put(1, 1).put(3, 2).done(); }, 8, 0, 3, "abc",
       -1},
      {"bytes after the final block",
       [] { return craft().stored(true, "abc").byte(0xFF).byte(0x13).byte(0x37).done(); }, 3, 0, 3, "abc",
       3},
      {"empty input", [] { return bytes{}; }, 8, -1, 0, "", -1},
      {"block type 3 first", [] { return craft().put(1, 1).put(3, 2).done(); }, 8, 0, 0, "", -1},

      // Fixed blocks.
      {"fixed A and a match at distance 1",
       [] {
         return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(257).fixed_dist(0).fixed_sym(256).done();
       },
       4, 0, 4, "AAAA", 4},
      {"fixed match at distance 2 is too far",
       [] {
         return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(257).fixed_dist(1).fixed_sym(256).done();
       },
       8, 0, 1, "A", -1},
      {"fixed match one byte short of room",
       [] {
         return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(257).fixed_dist(0).fixed_sym(256).done();
       },
       3, -1, 0, "", -1},
      {"fixed literal without room",
       [] { return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(256).done(); }, 0, -1, 0, "", -1},
      {"fixed symbol 286",
       [] { return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(286).byte(0).byte(0).done(); }, 8, 0,
       1, "A", -1},
      {"fixed symbol 287",
       [] { return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(287).byte(0).byte(0).done(); }, 8, 0,
       1, "A", -1},
      {"fixed distance code 30",
       [] {
         return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(257).fixed_dist(30).byte(0).byte(0).done();
       },
       8, 0, 1, "A", -1},
      // A bit-by-bit decoder gives up on an unknown code only after 15 bits;
      // with fewer left, the input has run out.
      {"fixed distance code 31 without 15 bits left",
       [] { return craft().put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(257).fixed_dist(31).done(); }, 8, -1,
       0, "", -1},
      {"fixed block without end-of-block", [] { return craft().put(1, 1).put(1, 2).fixed_sym('A').done(); }, 8,
       -1, 0, "", -1},

      // Dynamic block headers.
      {"dynamic n_lit 287",
       [] { return after_abc().put(1, 1).put(2, 2).put(30, 5).put(0, 5).put(0, 4).byte(0).byte(0).done(); }, 8,
       0, 3, "abc", -1},
      {"dynamic n_dist 31",
       [] { return after_abc().put(1, 1).put(2, 2).put(29, 5).put(30, 5).put(0, 4).byte(0).byte(0).done(); },
       8, 0, 3, "abc", -1},
      {"dynamic header cut short", [] { return after_abc().put(1, 1).put(2, 2).put(0, 5).done(); }, 8, -1, 0,
       "", -1},
      {"code-length code over-subscribed",
       [=] {
         std::vector<int> cl(19, 0);
         cl[0] = cl[1] = cl[2] = 1;
         return dynamic_block(after_abc(), true, lit_lengths({{256, 1}, {a, 1}}), no_dist, {}, cl);
       },
       8, 0, 3, "abc", -1},
      // Incomplete code-length code: only the bounded decoder refuses it.
      {"code-length code incomplete",
       [=] {
         std::vector<int> cl = craft_cl_lengths();
         cl[18] = 0;
         return dynamic_block(after_abc(), true, lit_lengths({{256, 1}, {a, 1}}), no_dist, {a, a, 256}, cl);
       },
       8, 0, 3, "abc", 5},
      {"repeat 16 at index 0",
       [] {
         craft c = after_abc();
         c.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(15, 4);
         auto cl = craft_cl_lengths();
         for (int i = 0; i < 19; ++i) c.put(static_cast<std::uint32_t>(cl[craft_cl_order[i]]), 3);
         c.code(canonical_codes(cl)[16], cl[16]).put(0, 2).byte(0).byte(0);
         return c.done();
       },
       8, 0, 3, "abc", -1},
      {"repeat past the number of lengths",
       [] {
         craft c = after_abc();
         c.put(1, 1).put(2, 2).put(0, 5).put(0, 5).put(15, 4);
         auto cl = craft_cl_lengths();
         for (int i = 0; i < 19; ++i) c.put(static_cast<std::uint32_t>(cl[craft_cl_order[i]]), 3);
         auto codes = canonical_codes(cl);
         c.code(codes[18], cl[18]).put(127, 7);  // 138 zeros
         c.code(codes[18], cl[18]).put(127, 7);  // 138 more: past 258
         c.byte(0).byte(0);
         return c.done();
       },
       8, 0, 3, "abc", -1},
      {"no code for end-of-block",
       [=] { return dynamic_block(after_abc(), true, lit_lengths({{257, 1}, {a, 1}}), no_dist, {a}); }, 8, 0,
       3, "abc", -1},
      {"literal/length code over-subscribed",
       [=] {
         return dynamic_block(after_abc(), true, lit_lengths({{256, 1}, {a, 1}, {'b', 1}}), no_dist, {256});
       },
       8, 0, 3, "abc", -1},
      // Incomplete literal/length code: only the bounded decoder refuses it.
      {"literal/length code incomplete",
       [=] { return dynamic_block(after_abc(), true, lit_lengths({{256, 2}, {a, 2}}), no_dist, {a, a, 256}); },
       8, 0, 3, "abc", 5},
      // A block of nothing but end-of-block, followed by a stored block.
      {"single end-of-block code of 1 bit",
       [=] {
         craft c = after_abc();
         dynamic_header(c, false, lit_lengths({{256, 1}}), no_dist);
         put_sym(c, lit_lengths({{256, 1}}), 256);
         return c.stored(true, "de").done();
       },
       8, 0, 5, "abcde", 5},
      {"single end-of-block code of 2 bits",
       [=] {
         craft c = after_abc();
         dynamic_header(c, false, lit_lengths({{256, 2}}), no_dist);
         put_sym(c, lit_lengths({{256, 2}}), 256);
         return c.stored(true, "de").done();
       },
       8, 0, 3, "abc", 5},
      {"single code and a bit pattern it lacks",
       [=] {
         craft c = after_abc();
         dynamic_header(c, true, lit_lengths({{256, 1}}), no_dist);
         c.put(1, 1).byte(0).byte(0);
         return c.done();
       },
       8, 0, 3, "abc", -1},
      {"single code and a lacking pattern without 15 bits left",
       [=] {
         craft c = after_abc();
         dynamic_header(c, true, lit_lengths({{256, 1}}), no_dist);
         c.put(1, 1);
         return c.done();
       },
       8, -1, 0, "", -1},
      {"no distance codes, literals only",
       [=] {
         return dynamic_block(after_abc(), true, lit_lengths({{256, 2}, {'h', 2}, {'i', 1}}), no_dist,
                              {'h', 'i', 256});
       },
       8, 0, 5, "abchi", 5},
      {"no distance codes, then a length",
       [=] {
         craft c = after_abc();
         auto lit = lit_lengths({{256, 2}, {257, 2}, {'h', 1}});
         dynamic_header(c, true, lit, no_dist);
         put_sym(c, lit, 'h');
         put_sym(c, lit, 257);
         c.byte(0).byte(0);
         return c.done();
       },
       8, 0, 4, "abch", -1},
      {"single distance code of 1 bit",
       [=] {
         craft c = after_abc();
         auto lit = lit_lengths({{256, 2}, {258, 2}, {'h', 1}});
         dynamic_header(c, true, lit, {1});
         put_sym(c, lit, 'h');
         put_sym(c, lit, 258);  // length 4
         c.code(0, 1);          // distance 1
         put_sym(c, lit, 256);
         return c.done();
       },
       8, 0, 8, "abchhhhh", 8},
  };
}

void PrintTo(const crafted_case &k, std::ostream *os) { *os << k.name; }

class CraftedStream : public testing::TestWithParam<crafted_case> {};

TEST_P(CraftedStream, BothDecodersGiveTheirResults) {
  const crafted_case &k = GetParam();
  const bytes raw = k.raw();
  const bytes z = zlib_wrap(raw);

  bd_outcome o = run_bd(z, k.cap);
  EXPECT_EQ(o.result, k.bd_result);
  EXPECT_EQ(o.out_len, k.bd_len);
  if (k.bd_result == 0) EXPECT_EQ(o.out, k.bd_out);

  std::string qv_out;
  EXPECT_EQ(run_qv(raw, k.cap, &qv_out), k.qv_result);

  // The plain bit-by-bit decoders agree, in count-only mode too.
  std::vector<unsigned char> ref_dst(k.cap + 1);
  std::uint64_t ref_len = 0;
  EXPECT_EQ(ref::decompress(z.data(), z.size(), ref_dst.data(), k.cap, &ref_len), k.bd_result);
  EXPECT_EQ(ref_len, k.bd_len);
  EXPECT_EQ(ref::inflate(raw.data(), raw.size(), ref_dst.data(), k.cap), k.qv_result);
  std::uint64_t n = 1, ref_n = 2;
  EXPECT_EQ(inflate_decompress(z.data(), z.size(), count_only, 0, &n),
            ref::decompress(z.data(), z.size(), count_only, 0, &ref_n));
  EXPECT_EQ(n, ref_n);
}

INSTANTIATE_TEST_SUITE_P(Cases, CraftedStream, testing::ValuesIn(crafted_cases()),
                         [](const testing::TestParamInfo<crafted_case> &info) {
                           std::string s;
                           for (const char *p = info.param.name; *p; ++p)
                             s += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return s;
                         });

// A bit pattern that no code has is a data error only once 15 bits of it
// have been read; with fewer bits left the input has run out. Empty fixed
// blocks in front (10 bits each) and zero bytes behind move the pattern
// across that boundary; each placement must give what the bit-by-bit
// reference gives, and both outcomes must occur.
TEST(BoundedInflate, LackingCodeNeedsFifteenBits) {
  const std::vector<int> no_dist(1, 0);
  const std::vector<std::function<void(craft &)>> endings = {
      // fixed distance code 30, which the fixed code lacks
      [](craft &c) { c.put(1, 1).put(1, 2).fixed_sym('A').fixed_sym(257).fixed_dist(30); },
      // a single 1-bit code, then the pattern it lacks
      [](craft &c) {
        dynamic_header(c, true, lit_lengths({{256, 1}}), std::vector<int>(1, 0));
        c.put(1, 1);
      },
      // a length with no distance codes at all
      [](craft &c) {
        auto lit = lit_lengths({{256, 2}, {257, 2}, {'h', 1}});
        dynamic_header(c, true, lit, std::vector<int>(1, 0));
        put_sym(c, lit, 'h');
        put_sym(c, lit, 257);
      },
  };
  for (std::size_t e = 0; e < endings.size(); ++e) {
    int short_input = 0, data_error = 0;
    for (int k = 0; k < 4; ++k) {
      for (int t = 0; t < 3; ++t) {
        craft c;
        for (int i = 0; i < k; ++i) c.put(0, 1).put(1, 2).fixed_sym(256);
        endings[e](c);
        for (int i = 0; i < t; ++i) c.byte(0);
        const bytes z = zlib_wrap(c.done());
        bytes dst(16);
        std::uint64_t n = 9, ref_n = 9;
        const std::int32_t r = inflate_decompress(z.data(), z.size(), dst.data(), dst.size(), &n);
        EXPECT_EQ(r, ref::decompress(z.data(), z.size(), dst.data(), dst.size(), &ref_n)) << e << k << t;
        EXPECT_EQ(n, ref_n) << e << k << t;
        (r == 0 ? data_error : short_input)++;
      }
    }
    EXPECT_GT(short_input, 0) << e;
    EXPECT_GT(data_error, 0) << e;
  }
}

// A failed qv_inflate leaves what it wrote before the fault.
TEST(StreamInflate, FaultKeepsBytesWrittenBefore) {
  bytes raw = after_abc().put(1, 1).put(3, 2).done();
  std::string out;
  EXPECT_EQ(run_qv(raw, 8, &out), -1);
  std::vector<unsigned char> dst(8, 0);
  EXPECT_EQ(qv_inflate(raw.data(), raw.size(), dst.data(), dst.size()), -1);
  EXPECT_EQ(std::string(dst.begin(), dst.begin() + 3), "abc");
}

// The library's own compressor output: raw DEFLATE once the two header bytes
// and the four checksum bytes are off; passed whole, the header bytes 78 01
// read as a stored block whose NLEN does not match.
TEST(StreamInflate, DecodesTheCompressorsOutput) {
  std::string text;
  for (int i = 0; text.size() < 200000; ++i) text += "q 1 0 0 1 " + std::to_string(i % 613) + " 0 cm BT /F1 9 Tf ET Q\n";
  for (const std::string &in : {std::string(), std::string("x"), text}) {
    unsigned char *z = nullptr;
    std::uint64_t z_len = 0;
    ASSERT_EQ(qv_deflate(reinterpret_cast<const unsigned char *>(in.data()), in.size(), &z, &z_len), 0);
    bytes dst(in.size() + 1);
    EXPECT_EQ(qv_inflate(z + 2, z_len - 6, dst.data(), in.size()), static_cast<std::int64_t>(in.size()));
    EXPECT_EQ(std::string(dst.begin(), dst.begin() + static_cast<long>(in.size())), in);
    EXPECT_EQ(qv_inflate(z, z_len, dst.data(), dst.size()), -1);
    std::uint64_t n = 0;
    EXPECT_EQ(inflate_decompress(z, z_len, dst.data(), in.size(), &n), 0);
    EXPECT_EQ(n, in.size());
    std::free(z);
  }
}

// The zlib header: only the method and the preset-dictionary bit count.
TEST(BoundedInflate, HeaderAndCallChecks) {
  const bytes raw = craft().stored(true, "abc").done();
  auto with_header = [&](unsigned char b0, unsigned char b1) {
    bytes z = {b0, b1};
    z.insert(z.end(), raw.begin(), raw.end());
    return z;
  };
  std::vector<unsigned char> dst(16);
  std::uint64_t n = 99;
  struct row {
    bytes z;
    std::uint64_t cap;
    std::int32_t result;
    std::uint64_t len;
  };
  const row rows[] = {
      {with_header(0x78, 0x9C), 16, 0, 3},
      {with_header(0x78, 0x00), 16, 0, 3},      // check bits wrong
      {with_header(0x08, 0x1D), 16, 0, 3},      // smallest window
      {with_header(0x79, 0x9C), 16, -1, 0},     // method 9
      {with_header(0x78, 0xBB), 16, -1, 0},     // preset dictionary
      {bytes{0x78}, 16, -1, 0},                 // shorter than the header
      {bytes{}, 16, -1, 0},
      {with_header(0x78, 0x9C), (std::uint64_t{1} << 30) + 1, -1, 0},  // capacity above 1 GiB
  };
  for (const row &r : rows) {
    n = 99;
    EXPECT_EQ(inflate_decompress(r.z.data(), r.z.size(), r.cap > 16 ? count_only : dst.data(), r.cap, &n),
              r.result);
    EXPECT_EQ(n, r.len);
  }

  // Count-only: any capacity up to 1 GiB, refused above it; NULL arguments refused.
  bytes z = with_header(0x78, 0x9C);
  EXPECT_EQ(inflate_decompress(z.data(), z.size(), count_only, std::uint64_t{1} << 30, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(inflate_decompress(z.data(), z.size(), count_only, 0, &n), 0);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(inflate_decompress(z.data(), z.size(), dst.data(), 16, nullptr), -1);
  EXPECT_EQ(inflate_decompress(nullptr, 6, dst.data(), 16, &n), -1);
  EXPECT_EQ(inflate_decompress(z.data(), z.size(), nullptr, 16, &n), -1);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(qv_inflate(nullptr, 6, dst.data(), 16), -1);
  EXPECT_EQ(qv_inflate(raw.data(), raw.size(), nullptr, 16), -1);
  bytes empty_stored = craft().stored(true, "").done();
  EXPECT_EQ(qv_inflate(empty_stored.data(), empty_stored.size(), nullptr, 0), 0);
}

// The codecs report through their results only; the error text of the
// quire_ family stays as it was, after successes and failures alike.
TEST(Codecs, LeaveTheErrorTextAlone) {
  quire::set_error(quire::error_kind::cannot_stat, "before.pdf");
  const bytes raw = craft().stored(true, "abc").done();
  const bytes z = zlib_wrap(raw);
  std::vector<unsigned char> dst(16);
  std::uint64_t n = 0;
  inflate_decompress(z.data(), z.size(), dst.data(), dst.size(), &n);
  inflate_decompress(z.data(), 1, dst.data(), dst.size(), &n);
  qv_inflate(raw.data(), raw.size(), dst.data(), dst.size());
  qv_inflate(raw.data(), 0, dst.data(), dst.size());
  unsigned char png[] = {1, 10, 5, 9, 0, 0};
  inflate_png_unfilter(png, sizeof png, 2);
  inflate_png_unfilter(png, sizeof png, 0);
  EXPECT_STREQ(quire_last_error(), "cannot stat 'before.pdf'");
  EXPECT_EQ(quire::last_error_kind(), quire::error_kind::cannot_stat);
  quire_cleanup();
}

}  // namespace
