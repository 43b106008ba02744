// Cost of the first output stages on large documents: grouping and
// renumbering of a table with many pages and a font that every page uses,
// and reference rewriting of object text. Prints time per call and, for the
// rewriting, MB/s of input.
//
//   bench_write_groups [--benchmark_min_time=...]
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "analyze/run_state.h"
#include "write/object_bodies.h"
#include "write/page_groups.h"
#include "write/rewrite_references.h"

namespace {

using namespace quire;

// 'many_pages()' - catalog, root, and per page a page object and a content
// stream; object 3 is used by every page, object 4 by the later half.
void many_pages(run_state &run, int pages) {
  auto add = [&](std::int64_t num, std::vector<std::int32_t> used_by) {
    obj_entry e;
    e.num = num;
    e.used_by = std::move(used_by);
    run.table.entries.push_back(std::move(e));
  };
  add(1, {});
  add(2, {});
  std::vector<std::int32_t> all, later;
  for (int i = 0; i < pages; ++i) all.push_back(i);
  for (int i = pages / 2; i < pages; ++i) later.push_back(i);
  add(3, all);
  add(4, later);
  for (int i = 0; i < pages; ++i) {
    add(10 + 2 * i, {i});
    add(11 + 2 * i, {i});
    run.page_list.push_back(10 + 2 * i);
  }
  run.page_count = pages;
  run.table.entries[0].is_catalog = 1;
  run.table.entries[1].is_pages = 1;
  run.catalog_entry = &run.table.entries[0];
  run.pages_root = &run.table.entries[1];
  run.reach = walk_catalog_entries(run.table, run.catalog_entry);
}

void BM_build_page_groups(benchmark::State &state) {
  run_state run;
  many_pages(run, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    page_classes groups;
    output_plan plan;
    bool ok = build_page_groups(run, groups);
    if (ok) make_output_plan(run, groups, plan);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(plan.new_num.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(run.table.entries.size()));
}
BENCHMARK(BM_build_page_groups)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// 'dictionary_text()' - about n bytes of page and font dictionaries: names,
// references, arrays of numbers and a few strings.
std::string dictionary_text(std::size_t n) {
  std::string s;
  int k = 1;
  while (s.size() < n) {
    s += "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents " + std::to_string(k) +
         " 0 R /Resources << /Font << /F1 " + std::to_string(k + 1) +
         " 0 R >> /ProcSet [/PDF /Text] >> /Annots [" + std::to_string(k + 2) +
         " 0 R] /T (a title 5 0 R) >>\n";
    k = (k + 3) % 90000 + 1;
  }
  return s;
}

void BM_rewrite_references(benchmark::State &state) {
  std::string text = dictionary_text(static_cast<std::size_t>(state.range(0)));
  std::vector<std::int32_t> map(100001);
  for (std::size_t i = 1; i < map.size(); ++i) map[i] = static_cast<std::int32_t>(map.size() - i);
  for (auto _ : state) {
    byte_buf b = rewrite_references(reinterpret_cast<const unsigned char *>(text.data()),
                                    static_cast<std::int64_t>(text.size()), map.data(),
                                    static_cast<std::int64_t>(map.size()) - 1);
    benchmark::DoNotOptimize(b.data.get());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_rewrite_references)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

// 'inheriting_pages()' - catalog, a root whose /Kids lists every page before
// its /MediaBox, /Rotate and /Resources, and pages that inherit all three.
void inheriting_pages(run_state &run, int pages) {
  auto add = [&](std::int64_t num, const std::string &text, std::vector<std::int32_t> used_by) {
    obj_entry e;
    e.num = num;
    e.used_by = std::move(used_by);
    e.text.reset(new char[text.size() + 1]);
    std::memcpy(e.text.get(), text.c_str(), text.size() + 1);
    e.text_len = static_cast<std::int64_t>(text.size());
    run.table.entries.push_back(std::move(e));
  };
  std::string kids;
  for (int i = 0; i < pages; ++i) kids += std::to_string(10 + i) + " 0 R ";
  std::vector<std::int32_t> all;
  for (int i = 0; i < pages; ++i) all.push_back(i);
  add(1, "<< /Type /Catalog /Pages 2 0 R >>", {});
  add(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) +
             " /MediaBox [0 0 612 792] /Rotate 90 /Resources << /Font << /F1 3 0 R >> >> >>",
      {});
  add(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>", all);
  for (int i = 0; i < pages; ++i) {
    add(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>", {i});
    run.page_list.push_back(10 + i);
  }
  run.page_count = pages;
  run.table.entries[0].is_catalog = 1;
  run.table.entries[1].is_pages = 1;
  for (int i = 0; i < pages; ++i) run.table.entries[3 + static_cast<std::size_t>(i)].is_page = 1;
  run.catalog_entry = &run.table.entries[0];
  run.pages_root = &run.table.entries[1];
  run.reach = walk_catalog_entries(run.table, run.catalog_entry);
}

void BM_build_object_texts(benchmark::State &state) {
  run_state run;
  inheriting_pages(run, static_cast<int>(state.range(0)));
  page_classes groups;
  output_plan plan;
  if (!build_page_groups(run, groups)) state.SkipWithError("grouping failed");
  make_output_plan(run, groups, plan);
  for (auto _ : state) {
    build_object_texts(run, plan);
    benchmark::DoNotOptimize(plan.entries.data());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(run.table.entries.size()));
}
BENCHMARK(BM_build_object_texts)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
