// Writes a generated document (see gen_document.h) to a file, for the
// whole-run comparisons of bench/compare.
//
//   bench_make_document [--pages N] [--content BYTES] [--fanout K] [--object-streams] OUT
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "gen_document.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: bench_make_document [--pages N] [--content BYTES] [--fanout K] "
               "[--object-streams] OUT\n");
  return 2;
}

// 'positive()' - the value of a numeric option, or 0 when it is not a
// positive number.
long positive(const char *s) {
  char *end = nullptr;
  long v = std::strtol(s, &end, 10);
  return (end && *end == 0 && v > 0) ? v : 0;
}

}  // namespace

int main(int argc, char **argv) {
  quire_bench::gen_options o;
  const char *out = nullptr;
  for (int i = 1; i < argc; ++i) {
    const char *a = argv[i];
    const bool has_value = i + 1 < argc;
    if (!std::strcmp(a, "--pages") && has_value) {
      o.pages = static_cast<int>(positive(argv[++i]));
      if (!o.pages) return usage();
    } else if (!std::strcmp(a, "--content") && has_value) {
      o.content_bytes = static_cast<std::size_t>(positive(argv[++i]));
      if (!o.content_bytes) return usage();
    } else if (!std::strcmp(a, "--fanout") && has_value) {
      o.fanout = static_cast<int>(positive(argv[++i]));
      if (o.fanout < 2) return usage();
    } else if (!std::strcmp(a, "--object-streams")) {
      o.object_streams = true;
    } else if (a[0] != '-' && !out) {
      out = a;
    } else {
      return usage();
    }
  }
  if (!out) return usage();

  const std::string pdf = quire_bench::generate_document(o);
  std::FILE *f = std::fopen(out, "wb");
  if (!f) {
    std::perror(out);
    return 1;
  }
  const bool ok = std::fwrite(pdf.data(), 1, pdf.size(), f) == pdf.size();
  if (std::fclose(f) != 0 || !ok) {
    std::perror(out);
    return 1;
  }
  return 0;
}
