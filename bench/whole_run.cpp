// Whole runs of quire_optimize, from the input file to the written output, on
// generated documents of 1,000, 10,000 and 100,000 pages (gen_document.h: a
// 2 KB uncompressed content stream of text operators and one link annotation
// per page, two fonts every page uses, a balanced page tree of ten kids per
// node). Counters:
//   bytes_per_second - MB/s of input
//   per_page         - time per page
//   peak_rss_MiB     - peak resident memory of one run in a child process
//                      forked for it before the timed runs, which starts
//                      from the benchmark process's few MiB (the documents
//                      are written to disk as made, and freed memory is
//                      handed back first)
//   budget_MiB       - input size + output size + 64 MiB
//
//   bench_whole_run [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "gen_document.h"
#include "quire.h"

namespace {

namespace fs = std::filesystem;

// The folder of the generated files, removed when the program ends.
struct scratch_dir {
  std::string path;
  scratch_dir() {
    fs::path p = fs::temp_directory_path() / ("quire-bench-whole-run-" + std::to_string(getpid()));
    fs::create_directories(p);
    path = p.string();
  }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
} scratch;

// 'document_path()' - a generated document on disk, made once per size.
const std::string &document_path(int pages) {
  static std::map<int, std::string> paths;
  auto it = paths.find(pages);
  if (it != paths.end()) return it->second;
  quire_bench::gen_options o;
  o.pages = pages;
  const std::string path = scratch.path + "/doc-" + std::to_string(pages) + ".pdf";
  {
    const std::string pdf = quire_bench::generate_document(o);
    std::FILE *f = std::fopen(path.c_str(), "wb");
    if (!f || std::fwrite(pdf.data(), 1, pdf.size(), f) != pdf.size()) std::abort();
    std::fclose(f);
  }
  return paths[pages] = path;
}

// 'child_peak_rss()' - peak resident bytes of one run in a child process,
// or -1 when the run fails.
double child_peak_rss(const std::string &in, const std::string &out) {
  malloc_trim(0);
  pid_t pid = fork();
  if (pid == 0) _exit(quire_optimize(in.c_str(), out.c_str()) == 1 ? 0 : 1);
  int status = 0;
  rusage usage{};
  if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) ||
      WEXITSTATUS(status) != 0)
    return -1;
  return static_cast<double>(usage.ru_maxrss) * 1024.0;
}

void BM_whole_run(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  const std::string &in = document_path(pages);
  const std::string out = scratch.path + "/out-" + std::to_string(pages) + ".pdf";
  const double rss = child_peak_rss(in, out);
  for (auto _ : state) {
    // The earlier output is removed outside the timing, so that replacing it
    // costs nothing here.
    state.PauseTiming();
    fs::remove(out);
    state.ResumeTiming();
    if (!quire_optimize(in.c_str(), out.c_str())) {
      state.SkipWithError(quire_last_error());
      return;
    }
  }
  const auto in_size = static_cast<double>(fs::file_size(in));
  const auto out_size = static_cast<double>(fs::file_size(out));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(in_size));
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * pages,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  fs::remove(out);
  state.counters["peak_rss_MiB"] = rss / (1024.0 * 1024.0);
  state.counters["budget_MiB"] = (in_size + out_size) / (1024.0 * 1024.0) + 64.0;
}
BENCHMARK(BM_whole_run)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
