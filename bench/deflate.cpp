// Throughput of qv_deflate beside zlib's compress2 at level 6, on the same
// inputs in one run: page content streams (decoded from the corpus PDFs when
// the shared folder is there, else generated), English prose (the licence
// texts of the system, else generated) and incompressible bytes. Prints MB/s
// of input for both and their ratio.
//
// Then the two efforts of the internal compressor on the object streams of
// the corpus, each stream compressed on its own as the optimizer packs them
// (many short inputs: code tables and chain clearing weigh beside matching):
// MB/s and the output in per cent of the input (out_pct).
//
//   bench_deflate [--benchmark_min_time=...] [corpus folder]
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "codec/deflate.h"
#include "quire.h"

namespace fs = std::filesystem;

namespace {

// Bounds both one decoded stream and the joined content-stream input, at 8 MiB (8 x 1048576 =
// 8388608 bytes).
constexpr std::size_t input_cap = 8u << 20;

// A file that cannot be opened yields an empty string rather than an error, so the callers simply
// find no streams or text in it.
std::string read_all(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

// 'inflate_at()' - decode the zlib stream starting at p, or "" when none.
std::string inflate_at(const std::string &pdf, std::size_t p) {
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(pdf.data() + p));
  // Everything up to the end of the file is offered as input, without looking at /Length: inflate
  // stops by itself at the end of the zlib stream. The cast to uInt holds because the callers only
  // pass files under 4 MiB.
  z.avail_in = static_cast<uInt>(pdf.size() - p);
  std::string out;
  char buf[65536];
  int r;
  do {
    z.next_out = reinterpret_cast<Bytef *>(buf);
    z.avail_out = sizeof buf;
    r = inflate(&z, Z_NO_FLUSH);
    // The output window is reset on each pass, so its size less avail_out is exactly what this
    // call produced, including the shorter last piece.
    out.append(buf, sizeof buf - z.avail_out);
  } while (r == Z_OK && out.size() < input_cap);
  inflateEnd(&z);
  // Only a stream decoded to its end counts. Damaged or truncated data ends the loop with another
  // code, and a stream still running when the cap is reached leaves r at Z_OK; both give "", never
  // a partial result.
  return r == Z_STREAM_END ? out : std::string();
}

// Page content streams: every FlateDecode stream of the corpus files that
// decodes to mostly printable text.
std::string content_streams(const std::string &corpus) {
  std::string all;
  std::error_code ec;
  std::vector<fs::path> files;
  // With the error code passed in, a missing folder makes an empty iteration instead of an
  // exception; the result is then empty and main() falls back to generated text.
  for (const auto &e : fs::directory_iterator(corpus, ec))
    if (e.path().extension() == ".pdf" && e.file_size() < (4u << 20)) files.push_back(e.path());
  // Directory order is unspecified. Since the cap may cut the collection short, sorting is what
  // makes repeated runs pick the same streams.
  std::sort(files.begin(), files.end());
  for (const auto &f : files) {
    std::string pdf = read_all(f);
    // The search also hits the tail of every "endstream". What follows there is normally "endobj",
    // which the first-byte test below rejects.
    for (std::size_t p = pdf.find("stream"); p != std::string::npos && all.size() < input_cap;
         p = pdf.find("stream", p + 6)) {
      std::size_t q = p + 6;
      // The keyword may be followed by CR LF or by LF alone; the data starts after it, and inflate
      // needs the exact first byte.
      if (q < pdf.size() && pdf[q] == '\r') q++;
      if (q < pdf.size() && pdf[q] == '\n') q++;
      // 0x78 is the usual first byte of a zlib stream (deflate, 32 KiB window). Testing it first
      // avoids a decoding attempt on uncompressed or otherwise encoded streams.
      if (q + 2 > pdf.size() || static_cast<unsigned char>(pdf[q]) != 0x78) continue;
      std::string s = inflate_at(pdf, q);
      // Drops failed decodes, which come back empty, along with very short streams.
      if (s.size() < 256) continue;
      std::size_t text = 0;
      for (unsigned char c : s) text += (c >= 32 && c < 127) || c == '\n' || c == '\r';
      // At least 97% of the bytes must be printable or line ends, in integers: 1000 decoded bytes
      // need 970. The " Tf" operator (select font) then tells page text from other textual streams
      // such as XML metadata.
      if (text * 100 >= s.size() * 97 && s.find(" Tf") != std::string::npos) all += s;
    }
  }
  // The loop checks the cap before appending, so the last stream can overshoot it; the excess is
  // cut here.
  if (all.size() > input_cap) all.resize(input_cap);
  return all;
}

// Object streams: every FlateDecode stream of the corpus files whose
// dictionary says /Type /ObjStm, decoded, one entry each.
std::vector<std::string> object_streams(const std::string &corpus) {
  std::vector<std::string> all;
  std::error_code ec;
  std::vector<fs::path> files;
  for (const auto &e : fs::directory_iterator(corpus, ec))
    if (e.path().extension() == ".pdf" && e.file_size() < (4u << 20)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto &f : files) {
    std::string pdf = read_all(f);
    for (std::size_t p = pdf.find("stream"); p != std::string::npos; p = pdf.find("stream", p + 6)) {
      const std::size_t dict = pdf.rfind("obj", p);
      // The order of the tests matters: an "obj" found before p guarantees p >= 3, so p - 3 cannot
      // wrap around. The second test skips the "stream" inside "endstream".
      if (dict == std::string::npos || pdf.compare(p - 3, 3, "end") == 0) continue;
      // The text between the nearest "obj" and the keyword is the stream's dictionary, so the type
      // is looked for there and not in the rest of the file.
      if (pdf.substr(dict, p - dict).find("/ObjStm") == std::string::npos) continue;
      std::size_t q = p + 6;
      if (q < pdf.size() && pdf[q] == '\r') q++;
      if (q < pdf.size() && pdf[q] == '\n') q++;
      if (q + 2 > pdf.size() || static_cast<unsigned char>(pdf[q]) != 0x78) continue;
      std::string s = inflate_at(pdf, q);
      if (!s.empty()) all.push_back(std::move(s));
    }
  }
  return all;
}

std::string generated_content(std::size_t n) {
  // A fixed seed, so that repeated runs of the benchmark compress the same text.
  std::mt19937 engine(2);
  auto rng = [&engine] { return static_cast<unsigned>(engine()); };
  std::string s;
  char line[160];
  while (s.size() < n) {
    std::uint32_t r = rng();
    // One random number picks the kind of line and, for text, also the font and size: r = 9 gives
    // r % 3 = 0, font F5 (9 % 5 + 1) and size 10 (8 + 9 % 7).
    if (r % 3 == 0)
      std::snprintf(line, sizeof line, "BT /F%u %u Tf %u.%02u %u.%02u Td [(Line)-%u(ar)] TJ ET\n",
                    r % 5 + 1, 8 + r % 7, rng() % 600, rng() % 100, rng() % 800, rng() % 100,
                    rng() % 300);
    else if (r % 3 == 1)
      std::snprintf(line, sizeof line, "%u.%u %u.%u m %u %u l S\n", rng() % 612, rng() % 10,
                    rng() % 792, rng() % 10, rng() % 612, rng() % 792);
    else
      std::snprintf(line, sizeof line, "q %.3f 0 0 %.3f %u %u cm /Im%u Do Q\n",
                    (rng() % 1000) / 100.0, (rng() % 1000) / 100.0, rng() % 612, rng() % 792,
                    rng() % 9);
    s += line;
  }
  // The loop ends at or past n, so the last line may be cut in the middle to give exactly n bytes.
  s.resize(n);
  return s;
}

std::string prose() {
  std::string all;
  std::error_code ec;
  std::vector<fs::path> files;
  // Symbolic links are left out: a link to a neighbouring file would add the same text twice, and
  // the repetition would flatter the compression.
  for (const auto &e : fs::directory_iterator("/usr/share/common-licenses", ec))
    if (!e.is_symlink() && e.is_regular_file()) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto &f : files) all += read_all(f);
  // Below 64 KiB the generated words are appended to whatever was found, until the text reaches 1
  // MiB.
  if (all.size() < 65536) {
    static const char *words[] = {"the", "of", "and", "to", "in", "that", "is", "for", "it",
                                  "with", "as", "was", "on", "be", "at", "by", "this", "had",
                                  "not", "are", "but", "from", "or", "have"};
    std::mt19937 engine(3);
    auto rng = [&engine] { return static_cast<unsigned>(engine()); };
    while (all.size() < (1u << 20)) {
      std::uint32_t r = rng();
      // The product of two numbers from 0 to 23, divided by 24, favours the front of the list, so
      // words repeat unevenly as in real prose: 12 and 12 give index 6, and the largest is 23 * 23
      // / 24 = 22.
      all += words[(r % 24) * ((r >> 8) % 24) / 24];
      all += (r >> 20) % 13 == 0 ? ".\n" : " ";
    }
  }
  return all;
}

std::string incompressible(std::size_t n) {
  std::mt19937_64 rng(4);
  std::string s(n, '\0');
  // Only whole groups of 8 bytes are filled; for n = 20 the last 4 would stay zero. The 4 MiB
  // asked for by main() divides evenly.
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    std::uint64_t v = rng();
    std::memcpy(&s[i], &v, 8);
  }
  return s;
}

// The registered benchmarks hold pointers to these values. Map nodes do not move on insertion, but
// an entry must not be erased or changed until the benchmarks have run.
std::map<std::string, std::string> g_inputs;

void bm_qv_deflate(benchmark::State &state, const std::string *in) {
  std::uint64_t out_len = 0;
  for (auto _ : state) {
    unsigned char *out = nullptr;
    if (qv_deflate(reinterpret_cast<const unsigned char *>(in->data()), in->size(), &out,
                   &out_len) != 0) {
      state.SkipWithError("qv_deflate failed");
      break;
    }
    benchmark::DoNotOptimize(out);
    // The caller owns the buffer and releases it on every pass, so this is part of the measured
    // time; the zlib benchmark reuses one buffer.
    std::free(out);
  }
  // Counts input bytes, not output. The library turns it into the bytes_per_second counter that
  // ratio_reporter reads.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->size()));
  state.counters["out_pct"] = 100.0 * static_cast<double>(out_len) / static_cast<double>(in->size());
}

void bm_zlib_compress2_6(benchmark::State &state, const std::string *in) {
  std::vector<Bytef> out(compressBound(static_cast<uLong>(in->size())));
  uLongf out_len = 0;
  for (auto _ : state) {
    // compress2 takes the capacity in out_len and returns the compressed size in it. Without this
    // reset the second pass would offer only the size of the first result as room.
    out_len = out.size();
    if (compress2(out.data(), &out_len, reinterpret_cast<const Bytef *>(in->data()),
                  static_cast<uLong>(in->size()), 6) != Z_OK) {
      state.SkipWithError("compress2 failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in->size()));
  state.counters["out_pct"] = 100.0 * static_cast<double>(out_len) / static_cast<double>(in->size());
}

std::vector<std::string> g_object_streams;

void bm_internal(benchmark::State &state, quire::match_effort effort) {
  // One working state, allocated outside the timed loop, serves every stream, so its allocation is
  // not measured.
  auto work = std::make_unique<quire::deflate_state>();
  std::uint64_t in_bytes = 0, out_bytes = 0;
  for (const std::string &s : g_object_streams) in_bytes += s.size();
  for (auto _ : state) {
    // Restarted on each pass, because in_bytes covers a single pass over the streams and out_pct
    // compares the two.
    out_bytes = 0;
    for (const std::string &s : g_object_streams) {
      std::uint64_t len = 0;
      auto z = quire::deflate_zlib(reinterpret_cast<const unsigned char *>(s.data()), s.size(), &len, *work, effort);
      if (!z) {
        state.SkipWithError("deflate_zlib failed");
        return;
      }
      benchmark::DoNotOptimize(z.get());
      out_bytes += len;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * in_bytes));
  state.counters["streams"] = static_cast<double>(g_object_streams.size());
  state.counters["out_pct"] = 100.0 * static_cast<double>(out_bytes) / static_cast<double>(in_bytes ? in_bytes : 1);
}

// Prints the usual table, then MB/s of both codecs per input and the ratio.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto &r : runs) {
      // Failed runs have no usable speed, and aggregates (mean, median and so on) would overwrite
      // the measured value. With repetitions the last one stays.
      if (r.error_occurred || r.run_type != Run::RT_Iteration) continue;
      std::string name = r.benchmark_name();
      auto slash = name.find('/');
      if (slash == std::string::npos) continue;
      auto it = r.counters.find("bytes_per_second");
      if (it == r.counters.end()) continue;
      // "qv_deflate/prose" is stored under input "prose", codec "qv_deflate", which brings both
      // codecs of an input together.
      mbps_[name.substr(slash + 1)][name.substr(0, slash)] = it->second.value / 1e6;
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-18s %12s %12s %8s\n", "input", "qv_deflate", "zlib -6", "ratio");
    for (const auto &[input, by] : mbps_) {
      auto q = by.find("qv_deflate"), z = by.find("zlib_compress2_6");
      // A ratio needs both codecs: this skips the object-stream benchmarks and inputs of which a
      // filter left only one side.
      if (q == by.end() || z == by.end()) continue;
      std::printf("%-18s %9.1f MB/s %7.1f MB/s %7.2fx\n", input.c_str(), q->second, z->second,
                  q->second / z->second);
    }
  }

 private:
  std::map<std::string, std::map<std::string, double>> mbps_;
};

}  // namespace

int main(int argc, char **argv) {
  // Removes the library's own flags from argv, so that what is left in argv[1] is the corpus
  // folder.
  benchmark::Initialize(&argc, argv);
  // By default the corpus of the shared folder beside the repository.
  std::string corpus = argc > 1 ? argv[1]
                                : (fs::path(__FILE__).parent_path().parent_path().parent_path() /
                                   "shared" / "corpus")
                                      .string();

  g_inputs["content_streams"] = content_streams(corpus);
  if (g_inputs["content_streams"].size() < 65536) {
    std::fprintf(stderr, "no corpus at '%s': generated content streams\n", corpus.c_str());
    g_inputs["content_streams"] = generated_content(4u << 20);
  }
  g_inputs["prose"] = prose();
  g_inputs["incompressible"] = incompressible(4u << 20);
  for (const auto &[name, data] : g_inputs)
    std::fprintf(stderr, "input %-16s %zu bytes\n", name.c_str(), data.size());

  for (const auto &[name, data] : g_inputs) {
    benchmark::RegisterBenchmark(("qv_deflate/" + name).c_str(), bm_qv_deflate, &data)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("zlib_compress2_6/" + name).c_str(), bm_zlib_compress2_6, &data)
        ->Unit(benchmark::kMillisecond);
  }
  g_object_streams = object_streams(corpus);
  std::fprintf(stderr, "input object_streams   %zu streams\n", g_object_streams.size());
  // Unlike the other inputs, object streams have no generated substitute; without a corpus these
  // two benchmarks are not registered.
  if (!g_object_streams.empty()) {
    benchmark::RegisterBenchmark("deflate_zlib_thorough/object_streams", bm_internal, quire::match_effort::thorough)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("deflate_zlib_quick/object_streams", bm_internal, quire::match_effort::quick)
        ->Unit(benchmark::kMillisecond);
  }
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
