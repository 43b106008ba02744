// Throughput of the forward scanners over a large PDF-like text, beside a
// plain position-by-position search with the same rules for comparison.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "lex/char_class.h"
#include "lex/scan.h"

namespace {

// 'sample_text()' - about 16 MiB of object bodies with the keyword and key
// placed once, at the very end, so that every search crosses everything.
const std::string &sample_text() {
  // Built on the first call, which each benchmark makes before its timed loop.
  static const std::string text = [] {
    std::string t;
    // Holds neither /Resources nor "endstream", so no search can end early, yet "endobj" shares
    // its first three letters with the keyword and gives partial matches.
    const std::string body =
        "12 0 obj\n<< /Type /Page /Parent 3 0 R /MediaBox [0 0 612 792] /Contents 13 0 R /Font << "
        "/F1 7 0 R >> >>\nendobj\n14 0 obj\n<< /Length 44 /Filter /FlateDecode >>\nstream\n"
        "x\x9c\xed\xbd\x07\x60\x1c\x49\x96\x25\x26\x2f\x6d\xca\x7b\x7f\x4a\xf5\x4a\xd7\xe0\x74\xa1"
        "\x08\x80\x60\x13\x24\xd8\x90\x40\x10\xec\xc1\x88\xcd\xe6\x92\xec\x1d\x69\x47\x23\x29\xab\n"
        "endobj\n";
    while (t.size() < (16u << 20)) t += body;
    // "endstreams" puts the keyword's letters in a longer word just before the keyword standing
    // alone.
    t += "/Resources 1 0 R endstreams endstream\n";
    return t;
  }();
  return text;
}

// A view, not a copy: the pointer is valid only while the string lives and is unchanged.
const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

// 'plain_find_kw()' - the reference: compare at every position.
std::int64_t plain_find_kw(const unsigned char *data, std::int64_t n, std::int64_t start,
                           const char *kw) {
  // Stops where fewer bytes remain than the keyword has: with n = 20 and the nine letters of
  // "endstream", the last position tried is 11.
  for (std::int64_t i = start; i + static_cast<std::int64_t>(std::strlen(kw)) <= n; ++i)
    if (quire::kw_at(data, i, n, kw)) return i;
  return -1;
}

void BM_find_kw(benchmark::State &state) {
  const auto &t = sample_text();
  auto n = static_cast<std::int64_t>(t.size());
  for (auto _ : state) benchmark::DoNotOptimize(quire::find_kw(bytes(t), n, 0, "endstream"));
  // Counting all n bytes per call is fair because the match lies in the last few bytes of the
  // text.
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_plain_find_kw(benchmark::State &state) {
  const auto &t = sample_text();
  auto n = static_cast<std::int64_t>(t.size());
  // Same text, start and keyword as BM_find_kw, so the two rates compare directly.
  for (auto _ : state) benchmark::DoNotOptimize(plain_find_kw(bytes(t), n, 0, "endstream"));
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_find_name(benchmark::State &state) {
  const auto &t = sample_text();
  auto n = static_cast<std::int64_t>(t.size());
  // The name is passed without its slash.
  for (auto _ : state) benchmark::DoNotOptimize(quire::find_name(bytes(t), n, 0, n, "Resources"));
  state.SetBytesProcessed(state.iterations() * n);
}

void BM_find_name_top(benchmark::State &state) {
  const auto &t = sample_text();
  auto n = static_cast<std::int64_t>(t.size());
  // Same arguments as BM_find_name, so the difference in time is that between the two functions.
  for (auto _ : state) benchmark::DoNotOptimize(quire::find_name_top(bytes(t), n, 0, n, "Resources"));
  state.SetBytesProcessed(state.iterations() * n);
}

}  // namespace

BENCHMARK(BM_find_kw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_plain_find_kw)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_name)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_find_name_top)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
