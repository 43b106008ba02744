// Fuzz target: qv_deflate round trip, and the quick effort's.
//
// The first input byte says how many times the rest is repeated (1 to 16), so
// that short inputs also reach long matches, the 32 KiB window and the 64 KiB
// block boundary. The stream is decoded by both of the library's decoders and
// by zlib, and every one must give back the input.
//
// Properties: the stream has the header 78 01, a first block of type 2 and
// the input's Adler-32 as its trailer; it decodes to the input exactly, and
// not into one byte less; compressing again gives the same bytes. The quick
// effort, with one state kept from input to input (whose chains are never
// cleared, only moved past), gives a stream that zlib decodes to the input,
// the same bytes as a fresh state gives.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "codec/deflate.h"
#include "fuzz_support.h"
#include "quire.h"
#include "zlib_reference.h"

namespace {

struct owned_stream {
  unsigned char *data = nullptr;
  std::uint64_t len = 0;
  ~owned_stream() { std::free(data); }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t times = 1 + data[0] % 16;
  std::vector<unsigned char> in;
  in.reserve((size - 1) * times);
  for (std::size_t i = 0; i < times; ++i) in.insert(in.end(), data + 1, data + size);
  const unsigned char *src = in.empty() ? nullptr : in.data();

  owned_stream z;
  FUZZ_CHECK(qv_deflate(src, in.size(), &z.data, &z.len) == 0);
  FUZZ_CHECK(z.data != nullptr && z.len >= 2 + 1 + 4);
  FUZZ_CHECK(z.data[0] == 0x78 && z.data[1] == 0x01);
  FUZZ_CHECK(((z.data[2] >> 1) & 3) == 2);
  const uLong adler = adler32(adler32(0, nullptr, 0), src, static_cast<uInt>(in.size()));
  const unsigned char *t = z.data + z.len - 4;
  FUZZ_CHECK(((uLong{t[0]} << 24) | (uLong{t[1]} << 16) | (uLong{t[2]} << 8) | uLong{t[3]}) == adler);

  // The bounded decoder, at the exact size and one byte short.
  std::vector<unsigned char> out(in.size() + 1);
  std::uint64_t n = 12345;
  FUZZ_CHECK(inflate_decompress(z.data, z.len, out.data(), in.size(), &n) == 0);
  FUZZ_CHECK(n == in.size());
  FUZZ_CHECK(quire_fuzz::same_bytes(out.data(), src, in.size()));
  if (!in.empty()) FUZZ_CHECK(inflate_decompress(z.data, z.len, out.data(), in.size() - 1, &n) == -1);

  // The raw inflater, without header and trailer.
  std::fill(out.begin(), out.end(), 0);
  FUZZ_CHECK(qv_inflate(z.data + 2, z.len - 6, out.data(), in.size()) == static_cast<std::int64_t>(in.size()));
  FUZZ_CHECK(quire_fuzz::same_bytes(out.data(), src, in.size()));
  if (!in.empty()) FUZZ_CHECK(qv_inflate(z.data + 2, z.len - 6, out.data(), in.size() - 1) == -1);

  // zlib, which also checks the trailer.
  std::vector<unsigned char> ref;
  FUZZ_CHECK(quire_fuzz::zlib_decode(z.data, z.len, 15, in.size(), ref));
  FUZZ_CHECK(ref.size() == in.size() && quire_fuzz::same_bytes(ref.data(), src, in.size()));

  // Equal inputs, equal bytes.
  owned_stream again;
  FUZZ_CHECK(qv_deflate(src, in.size(), &again.data, &again.len) == 0);
  FUZZ_CHECK(again.len == z.len && std::memcmp(again.data, z.data, z.len) == 0);

  // The quick effort: a state used for every input in turn, and a fresh one.
  static const auto kept = std::make_unique<quire::deflate_state>();
  std::uint64_t quick_len = 0, fresh_len = 0;
  quire::heap_block<unsigned char> quick = quire::deflate_zlib(src, in.size(), &quick_len, *kept, quire::match_effort::quick);
  FUZZ_CHECK(quick);
  FUZZ_CHECK(quire_fuzz::zlib_decode(quick.get(), quick_len, 15, in.size(), ref));
  FUZZ_CHECK(ref.size() == in.size() && quire_fuzz::same_bytes(ref.data(), src, in.size()));
  auto fresh_state = std::make_unique<quire::deflate_state>();
  quire::heap_block<unsigned char> fresh = quire::deflate_zlib(src, in.size(), &fresh_len, *fresh_state, quire::match_effort::quick);
  FUZZ_CHECK(fresh && fresh_len == quick_len && std::memcmp(fresh.get(), quick.get(), quick_len) == 0);
  return 0;
}
