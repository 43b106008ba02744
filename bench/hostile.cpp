// What the hostile inputs of tests/hostile cost: for each, the run's wall
// and CPU time and its peak resident memory, measured in a child process
// under the same 3 GiB address-space limit as the tests. docs/hostile-input.md
// states these numbers.
//
//   bench_hostile [CASE...]     (default: every case)
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../tests/hostile/guard.h"
#include "../tests/hostile/hostile_inputs.h"
#include "../tests/hostile/probe.h"

namespace {

namespace fs = std::filesystem;
using namespace quire_hostile;

// Handed to both run_guarded calls of a case, the one that makes its input and the one that
// measures the run.
constexpr unsigned guard_seconds = 600;

// One row of the table. An empty make does not mean that there is no input: main then writes the
// sparse file with write_sparse instead of storing a returned document.
struct bench_case {
  const char *name;
  std::function<std::string()> make;  // the input document
  bool check_only = false;            // measure quire_check instead of quire_optimize
};

std::string big_number_object(const char *num) { return numbered_object(num); }

// Writes only the head and lets ftruncate extend the file to size bytes. The rest is a hole that
// reads as zeros, so gigabytes of input need neither memory nor time to fill.
void write_sparse(const std::string &path, long long size) {
  // /L must state the length that ftruncate gives the file below, so both come from size.
  const std::string head = linearized_head(
      "/L " + std::to_string(size) + " /H [1100 200] /O 5 /E 4000 /N 1 /T 4294967000", 1024);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || ::write(fd, head.data(), head.size()) != static_cast<ssize_t>(head.size()) ||
      ::ftruncate(fd, size) != 0) {
    // main calls this inside the child that makes the input, so the exit ends that child and not
    // the benchmark.
    std::perror("sparse file");
    std::exit(1);
  }
  ::close(fd);
}

}  // namespace

int main(int argc, char **argv) {
  // A writable array, because mkdtemp puts the final name in place of the X's.
  char tmpl[] = "/tmp/quire-bench-hostile-XXXXXX";
  if (!mkdtemp(tmpl)) return 1;
  const std::string dir = tmpl;
  const std::string in = dir + "/in.pdf", out = dir + "/out.pdf";

  // The names are also what the command-line arguments are matched against. Sizes are shifted as
  // 64-bit values: 250ull << 20 is 262144000, the member count that one of the names quotes.
  const std::vector<bench_case> cases = {
      {"tidy two-page document (baseline)", tidy_document},
      {"page tree that names itself", looping_tree},
      {"/Parent chain that loops", parent_loop},
      {"subtree named 3 times at each of 30 levels", [] { return repeated_subtree(30, 3); }},
      {"subtree named 5000 times", [] { return repeated_subtree(1, 5000); }},
      {"subtree named 5000 times at each of 3 levels", [] { return repeated_subtree(3, 5000); }},
      {"references and nesting 100000 deep", [] { return deep_references(100000); }},
      {"/Parent chain 100000 long", [] { return long_parent_chain(100000); }},
      {"/Kids with 2000000 entries of one page", [] { return many_kids(2000000, false); }},
      {"/Kids with 263144 distinct pages", [] { return many_kids(263144, true); }},
      {"object stream inflating to 250 MiB (under the cap)", [] { return object_stream_bomb(250ull << 20); }},
      {"object stream of 250 MiB claiming 262144000 members", [] { return object_stream_bomb(250ull << 20, 250ull << 20); }},
      {"object stream inflating to 300 MiB", [] { return object_stream_bomb(300ull << 20); }},
      {"object stream inflating to 4 GiB", [] { return object_stream_bomb(4ull << 30); }},
      {"object number 8388607", [] { return big_number_object("8388607"); }},
      {"object number 8388608", [] { return big_number_object("8388608"); }},
      {"numbers past 64 bits everywhere", overflowing_numbers},
      {"4 GiB sparse file, check", nullptr, true},
      {"4 GiB sparse file, optimize", nullptr},
  };

  std::printf("%-46s %12s %8s %9s %9s %10s\n", "case", "input bytes", "result", "wall s", "cpu s", "peak MiB");
  for (const bench_case &c : cases) {
    // An argument selects each case whose name contains it, case-sensitively, and one match is
    // enough: "sparse" runs both the check and the optimize case.
    if (argc > 1) {
      bool wanted = false;
      for (int i = 1; i < argc; ++i) wanted |= std::string(c.name).find(argv[i]) != std::string::npos;
      if (!wanted) continue;
    }
    // The document is made in a child of its own, so that the measured
    // child does not inherit the memory that making it took.
    guarded_result made = run_guarded(
        [&]() -> std::string {
          if (!c.make) {
            // 4294967297 bytes, two more than the largest unsigned 32-bit number.
            write_sparse(in, (4ll << 30) + 1);
            return "";
          }
          const std::string doc = c.make();
          std::FILE *f = std::fopen(in.c_str(), "wb");
          if (!f || std::fwrite(doc.data(), 1, doc.size(), f) != doc.size()) return "cannot write the input";
          std::fclose(f);
          return "";
        },
        guard_seconds, 0);
    if (!made.ok()) {
      std::fprintf(stderr, "%s: %s\n", c.name, made.describe().c_str());
      return 1;
    }
    // The apparent length, so a sparse file counts in full, hole included.
    const std::uintmax_t size = fs::file_size(in);
    const bool check_only = c.check_only;
    // The probe's result comes back from the child as text, hence serialize here and parse below.
    guarded_result r = run_guarded(
        [&] { return (check_only ? probe_check(in) : probe_optimize(in, out)).serialize(); }, guard_seconds);
    const probe p = probe::parse(r.out);
    // A rejected document is a valid outcome here: the row says "failed", the message follows on
    // its own line, and the next case still runs.
    std::string result = !r.ok() ? r.describe() : p.rc == 1 ? "ok" : "failed";
    std::printf("%-46s %12ju %8s %9.2f %9.2f %10.1f\n", c.name, size, result.c_str(), r.wall_seconds,
                r.cpu_seconds, static_cast<double>(r.peak_rss_kib) / 1024.0);
    if (p.rc == 0) std::printf("%-46s   %s\n", "", p.msg.c_str());
    std::fflush(stdout);
    fs::remove(in);
    // Check cases write no output; fs::remove just returns false when the file does not exist.
    fs::remove(out);
  }
  fs::remove_all(dir);
  return 0;
}
