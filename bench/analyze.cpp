// Cost of the document analysis (load, object scan, object streams, catalog,
// page tree and page attribution) on generated documents of 1,000, 10,000 and
// 100,000 pages, each page with a 2 KB content stream and an annotation, two
// fonts shared by all pages. The second argument stores every object without
// a stream in object streams. Counters: time per page and per object.
//
//   bench_analyze [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "analyze/analyze_document.h"
#include "core/error.h"
#include "gen_document.h"

namespace {

namespace fs = std::filesystem;

// 'document_path()' - a generated document on disk, made once per shape.
const std::string &document_path(int pages, bool object_streams) {
  static std::map<std::pair<int, bool>, std::string> paths;
  auto key = std::make_pair(pages, object_streams);
  auto it = paths.find(key);
  if (it != paths.end()) return it->second;
  quire_bench::gen_options o;
  o.pages = pages;
  o.object_streams = object_streams;
  std::string bytes = quire_bench::generate_document(o);
  std::string path = (fs::temp_directory_path() / ("quire-bench-analyze-" + std::to_string(pages) +
                                                   (object_streams ? "-objstm" : "") + ".pdf"))
                         .string();
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
  std::fclose(f);
  return paths[key] = path;
}

void BM_analyze_document(benchmark::State &state) {
  const int pages = static_cast<int>(state.range(0));
  const bool objstm = state.range(1) != 0;
  const std::string &path = document_path(pages, objstm);
  std::size_t objects = 0;
  for (auto _ : state) {
    quire::run_state run;
    run.input_path = path.c_str();
    run.output_path = "unused.pdf";
    if (!quire::analyze_document(run) || run.page_count != pages) {
      state.SkipWithError(quire::g_err);
      return;
    }
    objects = run.table.entries.size();
    benchmark::DoNotOptimize(run.table.entries.data());
  }
  using benchmark::Counter;
  state.counters["per_page"] = Counter(static_cast<double>(pages), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["per_object"] =
      Counter(static_cast<double>(objects), Counter::kIsIterationInvariantRate | Counter::kInvert);
  state.counters["MB"] = static_cast<double>(fs::file_size(path)) / 1e6;
}
BENCHMARK(BM_analyze_document)
    ->ArgsProduct({{1000, 10000, 100000}, {0, 1}})
    ->ArgNames({"pages", "objstm"})
    ->MinWarmUpTime(1.0)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
