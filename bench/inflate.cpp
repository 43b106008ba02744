// Decoding throughput of inflate_decompress and qv_inflate beside zlib's
// inflate, on the same compressed data:
//   content  the compressed content streams of the PDF corpus, as their
//            producers wrote them, decoded one stream at a time;
//   small    those of them that decode to less than 4 KiB, where building
//            the code tables weighs most;
//   text     English text (licence texts and release notes), zlib level 6;
//   random   incompressible bytes, zlib level 6 (stored blocks).
// MB/s counts decoded bytes. zlib decodes raw DEFLATE (no Adler-32) into a
// reused stream, its fastest use; after the runs a table gives each decoder's
// throughput as a share of zlib's.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "quire.h"

namespace {

namespace fs = std::filesystem;
using bytes = std::vector<unsigned char>;

// The decoded size is kept beside the compressed bytes because the zlib format does not store it;
// each benchmark compares its decoder's result with it.
struct stream {
  bytes z;            // zlib format
  std::size_t size;   // decoded size
};

// Filled through add(), which keeps the two sums in step with the streams: total is the decoded
// bytes of one pass over the set, largest the size of the one output buffer a benchmark needs for
// it.
struct data_set {
  std::vector<stream> streams;
  std::size_t total = 0;
  std::size_t largest = 0;
};

std::string read_all(const fs::path &p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

// Decodes a zlib stream whose compressed length is unknown: n may run far past its end, and *used
// reports how many bytes the stream really took, header and checksum included.
bytes zlib_inflate_all(const unsigned char *p, std::size_t n, std::size_t *used, bool *ok) {
  z_stream z{};
  inflateInit(&z);
  z.next_in = const_cast<unsigned char *>(p);
  z.avail_in = static_cast<uInt>(n);
  bytes out;
  unsigned char chunk[65536];
  int r;
  // Truncated input ends the loop too, since inflate returns Z_BUF_ERROR once it can make no
  // progress. A stream stopped by the 64 MiB limit leaves r at Z_OK, so *ok becomes false and the
  // caller drops it.
  do {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    r = inflate(&z, Z_NO_FLUSH);
    out.insert(out.end(), chunk, chunk + (sizeof chunk - z.avail_out));
  } while (r == Z_OK && out.size() < (64u << 20));
  *used = z.total_in;
  *ok = r == Z_STREAM_END;
  inflateEnd(&z);
  return out;
}

bytes zlib_deflate(const bytes &in, int level) {
  // compressBound gives the worst-case size, so the output fits; compress2 then overwrites n with
  // the real size, to which the buffer is cut.
  uLongf n = compressBound(in.size());
  bytes out(n);
  compress2(out.data(), &n, in.data(), in.size(), level);
  out.resize(n);
  return out;
}

void add(data_set &d, bytes z, std::size_t size) {
  d.total += size;
  d.largest = std::max(d.largest, size);
  d.streams.push_back({std::move(z), size});
}

// Content streams: compressed streams of the corpus whose decoded bytes are
// nearly all printable, as page descriptions are.
data_set content_streams() {
  data_set d;
  // Found relative to this source file's path as compiled. Without the folder the set stays empty
  // and its benchmarks are skipped with "no data".
  fs::path corpus = fs::path(__FILE__).parent_path() / "../../shared/corpus";
  std::error_code ec;
  if (!fs::is_directory(corpus, ec)) return d;
  for (const auto &entry : fs::directory_iterator(corpus, ec)) {
    if (entry.path().extension() != ".pdf" || entry.file_size(ec) > (16u << 20)) continue;
    std::string pdf = read_all(entry.path());
    // This also hits the tail of "endstream", and the search goes on inside the data of a stream
    // just decoded; the tests below sort out such hits.
    for (std::size_t at = pdf.find("stream"); at != std::string::npos; at = pdf.find("stream", at + 6)) {
      std::size_t start = at + 6;
      // The keyword must be followed by LF or CR LF; a CR alone does not count.
      if (start < pdf.size() && pdf[start] == '\r') ++start;
      if (start >= pdf.size() || pdf[start] != '\n') continue;
      ++start;
      const auto *p = reinterpret_cast<const unsigned char *>(pdf.data()) + start;
      // The low four bits of the first zlib byte name the method, 8 being DEFLATE: 0x78 passes,
      // while the "e" of an "endobj" after "endstream" (0x65) gives 5 and is dropped without
      // running zlib.
      if (pdf.size() - start < 2 || (p[0] & 0x0F) != 8) continue;
      std::size_t used = 0;
      bool ok = false;
      // The /Length entry is not read, so the rest of the file is offered as input and used marks
      // where the stream ended.
      bytes out = zlib_inflate_all(p, pdf.size() - start, &used, &ok);
      if (!ok || out.size() < 64) continue;
      std::size_t printable = 0;
      for (unsigned char c : out) printable += (c >= 32 && c < 127) || c == '\n' || c == '\r' || c == '\t';
      // Whole-number form of "at least 97 % printable": of 1000 bytes, 970 pass (97000 against
      // 97000) and 969 do not.
      if (printable * 100 < out.size() * 97) continue;
      add(d, bytes(p, p + used), out.size());
    }
  }
  return d;
}

data_set text() {
  std::string s;
  std::error_code ec;
  for (const char *dir : {"/usr/share/common-licenses", "/usr/share/doc/git/RelNotes"}) {
    // With ec given, a missing folder yields an empty range instead of an exception. The size is
    // tested before each file, so the text can pass 4 MiB by part of the last file read.
    for (const auto &entry : fs::directory_iterator(dir, ec)) {
      if (s.size() > (4u << 20)) break;
      if (entry.is_regular_file(ec)) s += read_all(entry.path());
    }
  }
  if (s.size() < (1u << 20)) {  // no such files: words in random order
    // The fixed seed gives the same words on every run. The 14 below must stay equal to the number
    // of entries in words.
    std::mt19937 rng(1);
    static const char *const words[] = {"the ", "of ", "and ", "license ", "software ", "to ", "a ",
                                        "in ", "program ", "you ", "that ", "is ", "this ", "with\n"};
    while (s.size() < (4u << 20)) s += words[rng() % 14];
  }
  data_set d;
  bytes in(s.begin(), s.end());
  add(d, zlib_deflate(in, 6), in.size());
  return d;
}

data_set random_data() {
  // A fixed seed again, so that runs decode the same bytes.
  std::mt19937_64 rng(2);
  bytes in(4u << 20);
  for (auto &c : in) c = static_cast<unsigned char>(rng());
  data_set d;
  add(d, zlib_deflate(in, 6), in.size());
  return d;
}

// Built once, on the first call, which main makes before the benchmarks run, so loading and
// compressing are not timed. Looking up a name with no data, such as "small" without short
// streams, inserts an empty set.
std::map<std::string, data_set> &sets() {
  static std::map<std::string, data_set> s = [] {
    std::map<std::string, data_set> m;
    m["content"] = content_streams();
    // Adding "small" during this loop is fine: inserting into a std::map leaves references to its
    // other elements valid.
    for (const stream &st : m["content"].streams)
      if (st.size < 4096) add(m["small"], st.z, st.size);
    m["text"] = text();
    m["random"] = random_data();
    return m;
  }();
  return s;
}

void bm_inflate_decompress(benchmark::State &state, const std::string &name) {
  const data_set &d = sets()[name];
  if (d.streams.empty()) {
    state.SkipWithError("no data");
    return;
  }
  bytes dst(d.largest);
  for (auto _ : state) {
    for (const stream &s : d.streams) {
      std::uint64_t n = 0;
      // Takes the whole zlib stream, header included; success is 0 with the decoded size in n.
      if (inflate_decompress(s.z.data(), s.z.size(), dst.data(), dst.size(), &n) != 0 || n != s.size)
        state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.total));
}

void bm_qv_inflate(benchmark::State &state, const std::string &name) {
  const data_set &d = sets()[name];
  if (d.streams.empty()) {
    state.SkipWithError("no data");
    return;
  }
  bytes dst(d.largest);
  for (auto _ : state) {
    for (const stream &s : d.streams) {
      // Starts after the two-byte zlib header. The length still counts the checksum at the end, so
      // the decoder has to stop at the final DEFLATE block.
      if (qv_inflate(s.z.data() + 2, s.z.size() - 2, dst.data(), dst.size()) !=
          static_cast<std::int64_t>(s.size))
        state.SkipWithError("decode failed");
    }
    benchmark::DoNotOptimize(dst.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.total));
}

void bm_zlib(benchmark::State &state, const std::string &name) {
  const data_set &d = sets()[name];
  if (d.streams.empty()) {
    state.SkipWithError("no data");
    return;
  }
  bytes dst(d.largest);
  z_stream z{};
  // Negative window bits select raw DEFLATE, here with a 32 KiB window (2^15).
  inflateInit2(&z, -15);
  for (auto _ : state) {
    for (const stream &s : d.streams) {
      // Keeps the allocated state but clears total_out, which the check below needs to be per
      // stream.
      inflateReset(&z);
      z.next_in = const_cast<unsigned char *>(s.z.data() + 2);
      z.avail_in = static_cast<uInt>(s.z.size() - 2);
      z.next_out = dst.data();
      z.avail_out = static_cast<uInt>(dst.size());
      // dst holds the largest stream, so one Z_FINISH call must reach the end; anything but
      // Z_STREAM_END is a failure.
      if (inflate(&z, Z_FINISH) != Z_STREAM_END || z.total_out != s.size) state.SkipWithError("zlib failed");
    }
    benchmark::DoNotOptimize(dst.data());
  }
  inflateEnd(&z);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * d.total));
}

// Keeps each run's throughput for the closing table.
class ratio_reporter : public benchmark::ConsoleReporter {
 public:
  // Keyed by the registered name, such as "text/zlib"; main builds the same strings to read it.
  std::map<std::string, double> mbps;
  void ReportRuns(const std::vector<Run> &runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run &r : runs) {
      auto it = r.counters.find("bytes_per_second");
      // The counter comes from SetBytesProcessed; MB here means 10^6 bytes.
      if (it != r.counters.end()) mbps[r.benchmark_name()] = it->second / 1e6;
    }
  }
};

}  // namespace

int main(int argc, char **argv) {
  const char *names[] = {"content", "small", "text", "random"};
  for (const char *n : names) {
    const std::string s = n;
    benchmark::RegisterBenchmark((s + "/inflate_decompress").c_str(), bm_inflate_decompress, s);
    benchmark::RegisterBenchmark((s + "/qv_inflate").c_str(), bm_qv_inflate, s);
    benchmark::RegisterBenchmark((s + "/zlib").c_str(), bm_zlib, s);
  }
  benchmark::Initialize(&argc, argv);
  for (const char *n : names) {
    // The first pass builds all the sets, ahead of any timing.
    const data_set &d = sets()[n];
    std::printf("%-8s %zu streams, %.1f MB decoded\n", n, d.streams.size(), static_cast<double>(d.total) / 1e6);
  }
  ratio_reporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\n%-8s %20s %20s %12s\n", "data", "inflate_decompress", "qv_inflate", "zlib");
  for (const char *n : names) {
    const std::string s = n;
    double z = reporter.mbps[s + "/zlib"], a = reporter.mbps[s + "/inflate_decompress"],
           b = reporter.mbps[s + "/qv_inflate"];
    // A benchmark that was filtered out reads as 0 from the map; without zlib's figure there is
    // nothing to divide by, so the row is left out.
    if (z <= 0) continue;
    std::printf("%-8s %9.0f MB/s %4.2fx %9.0f MB/s %4.2fx %7.0f MB/s\n", n, a, a / z, b, b / z, z);
  }
  benchmark::Shutdown();
  return 0;
}
