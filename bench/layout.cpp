// Cost of the last output stages and of a whole run, on generated documents
// of 1,000 and 10,000 pages (2 KB of content, one annotation per page, two
// fonts every page uses, a page tree of ten kids per node):
//   BM_hint_and_layout - hint tables and stream, offsets, both sections
//   BM_write_output    - writing the finished file (MB/s of output)
//   BM_optimize        - quire_optimize from input file to output file
//
//   bench_layout [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "analyze/analyze_document.h"
#include "core/error.h"
#include "gen_document.h"
#include "quire.h"
#include "write/file_layout.h"
#include "write/hint_stream.h"
#include "write/object_bodies.h"
#include "write/page_groups.h"
#include "write/write_output.h"

namespace {

namespace fs = std::filesystem;
using namespace quire;

// The folder of the generated files, removed when the program ends.
struct scratch_dir {
  std::string path;
  scratch_dir() {
    fs::path p = fs::temp_directory_path() / ("quire-bench-layout-" + std::to_string(getpid()));
    fs::create_directories(p);
    path = p.string();
  }
  ~scratch_dir() {
    std::error_code ec;
    fs::remove_all(path, ec);
  }
} scratch;

const std::string &bench_dir() { return scratch.path; }

// 'document_path()' - a generated document on disk, made once per size.
const std::string &document_path(int pages) {
  static std::map<int, std::string> paths;
  auto it = paths.find(pages);
  if (it != paths.end()) return it->second;
  quire_bench::gen_options o;
  o.pages = pages;
  std::string path = bench_dir() + "/doc-" + std::to_string(pages) + ".pdf";
  std::string pdf = quire_bench::generate_document(o);
  FILE *f = std::fopen(path.c_str(), "wb");
  std::fwrite(pdf.data(), 1, pdf.size(), f);
  std::fclose(f);
  return paths[pages] = path;
}

// A run analysed, grouped and with its object texts built: what the last
// stages start from.
struct prepared {
  std::string in, out;
  run_state run;
  output_plan plan;
};

std::unique_ptr<prepared> prepare(int pages) {
  auto p = std::make_unique<prepared>();
  p->in = document_path(pages);
  p->out = bench_dir() + "/out-" + std::to_string(pages) + ".pdf";
  p->run.input_path = p->in.c_str();
  p->run.output_path = p->out.c_str();
  page_classes groups;
  if (!analyze_document(p->run) || !build_page_groups(p->run, groups)) return nullptr;
  make_output_plan(p->run, groups, p->plan);
  build_object_texts(p->run, p->plan);
  return p;
}

void BM_hint_and_layout(benchmark::State &state) {
  auto p = prepare(static_cast<int>(state.range(0)));
  if (!p) {
    state.SkipWithError(g_err);
    return;
  }
  for (auto _ : state) {
    file_layout lay;
    plan_layout(p->run, p->plan, lay);
    if (!build_hint_stream(p->run, p->plan, lay.h0) || !finish_layout(p->run, p->plan, lay)) {
      state.SkipWithError(g_err);
      return;
    }
    benchmark::DoNotOptimize(lay.l);
  }
  state.counters["per_page"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(state.range(0)),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_hint_and_layout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_write_output(benchmark::State &state) {
  auto p = prepare(static_cast<int>(state.range(0)));
  if (!p) {
    state.SkipWithError(g_err);
    return;
  }
  file_layout lay;
  plan_layout(p->run, p->plan, lay);
  if (!build_hint_stream(p->run, p->plan, lay.h0) || !finish_layout(p->run, p->plan, lay)) {
    state.SkipWithError(g_err);
    return;
  }
  for (auto _ : state) {
    bool ok = write_output(p->out.c_str(), p->plan, lay);
    if (!ok) state.SkipWithError(g_err);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * lay.l);
}
BENCHMARK(BM_write_output)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_optimize(benchmark::State &state) {
  const std::string &in = document_path(static_cast<int>(state.range(0)));
  const std::string out = bench_dir() + "/optimized.pdf";
  for (auto _ : state) {
    if (!quire_optimize(in.c_str(), out.c_str())) state.SkipWithError(quire_last_error());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(fs::file_size(in)));
}
BENCHMARK(BM_optimize)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
