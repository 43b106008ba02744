// An input far larger than the memory a run takes: a generated document of
// large images (tests/hostile/large_document.h; by default 4 GiB, 41 pages
// with images of 100 MiB of pseudo-random samples, written out in full so
// that a copy cannot skip them), made in place and deleted at the end. Each
// round times `cp` of the file and `quire optimize` of it, both started
// directly, and samples the quire run's anonymous memory (RssAnon in
// /proc/PID/status, every millisecond); the medians go beside the goal of at
// most 256 MiB of anonymous memory and at most twice the time of cp. Before
// each timed command the dirty pages are written back and the machine is
// left alone for two seconds, and the two commands take turns at going
// first, so that each finds the memory as the other does (on a virtual
// machine the cost of the output's page cache depends on how long ago its
// memory was freed). A third run per round writes to /dev/null: quire's own
// work, without the page cache of an output file.
//
//   bench_big_input [--gib N] [--runs N] [--dir DIR]
//
// Needs room for the document twice (input and output) in DIR (default
// $TMPDIR or /tmp); with less it says so and does nothing.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/hostile/large_document.h"
#include "quire.h"

namespace {

namespace fs = std::filesystem;

constexpr double goal_anon_mib = 256;
constexpr double goal_cp_ratio = 2;

double now_seconds() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// 'rss_anon_kib()' - RssAnon of process pid, or -1 when it has none (any
// more).
long rss_anon_kib(pid_t pid) {
  char path[64];
  std::snprintf(path, sizeof path, "/proc/%d/status", static_cast<int>(pid));
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[4096];
  const ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return -1;
  text[n] = 0;
  const char *at = std::strstr(text, "RssAnon:");
  return at ? std::strtol(at + 8, nullptr, 10) : -1;
}

struct timed_run {
  bool ok = false;
  double seconds = 0;
  long peak_anon_kib = 0;  // sampled
  long max_rss_kib = 0;    // from the kernel: file pages of the mapping included
};

// 'run_timed()' - run the command, wait for it while sampling its RssAnon.
timed_run run_timed(const std::vector<std::string> &args) {
  timed_run r;
  std::vector<char *> argv;
  for (const std::string &a : args) argv.push_back(const_cast<char *>(a.c_str()));
  argv.push_back(nullptr);
  const double t0 = now_seconds();
  const pid_t pid = fork();
  if (pid < 0) return r;
  if (pid == 0) {
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage ru{};
  for (;;) {
    const long anon = rss_anon_kib(pid);
    r.peak_anon_kib = std::max(r.peak_anon_kib, anon);
    const pid_t w = wait4(pid, &status, WNOHANG, &ru);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) return r;
    const timespec pause{0, 1000000};
    nanosleep(&pause, nullptr);
  }
  r.seconds = now_seconds() - t0;
  r.max_rss_kib = ru.ru_maxrss;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return r;
}

// 'write_back()' - have the file system of dir write its dirty pages.
void write_back(const std::string &dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  (void)syncfs(fd);
  ::close(fd);
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct scratch_dir {
  std::string path;
  ~scratch_dir() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

}  // namespace

int main(int argc, char **argv) {
  double gib = 4;
  int runs = 5;
  const char *tmp = std::getenv("TMPDIR");
  std::string base = tmp && *tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--gib" && i + 1 < argc) {
      gib = std::atof(argv[++i]);
    } else if (a == "--runs" && i + 1 < argc) {
      runs = std::max(1, std::atoi(argv[++i]));
    } else if (a == "--dir" && i + 1 < argc) {
      base = argv[++i];
    } else {
      std::fprintf(stderr, "usage: bench_big_input [--gib N] [--runs N] [--dir DIR]\n");
      return 2;
    }
  }

  // The document: images of 100 MiB, as many as make up the size.
  quire_hostile::large_document doc;
  doc.holes = false;
  doc.pages = std::max(1, static_cast<int>(gib * 1024 / 100 + 0.5));
  const std::int64_t size = quire_hostile::large_document_size(doc);

  // Room for the input and one output at a time.
  struct statvfs fsinfo {};
  if (statvfs(base.c_str(), &fsinfo) != 0) {
    std::fprintf(stderr, "bench_big_input: cannot look at %s: %s\n", base.c_str(), std::strerror(errno));
    return 1;
  }
  const double free_bytes = static_cast<double>(fsinfo.f_bavail) * static_cast<double>(fsinfo.f_frsize);
  const double need = 2.0 * static_cast<double>(size) + (512 << 20);
  if (free_bytes < need) {
    std::printf("bench_big_input: skipped, %s has %.1f GiB free and the document needs %.1f GiB\n", base.c_str(),
                free_bytes / (1 << 30), need / (1 << 30));
    return 0;
  }

  scratch_dir dir;
  {
    std::string tmpl = base + "/quire-bench-big-input-XXXXXX";
    if (!mkdtemp(tmpl.data())) {
      std::fprintf(stderr, "bench_big_input: cannot create a folder in %s\n", base.c_str());
      return 1;
    }
    dir.path = tmpl;
  }
  const std::string in = dir.path + "/big.pdf", out = dir.path + "/big-linearized.pdf",
                    copy = dir.path + "/big-copy.pdf";
  double t0 = now_seconds();
  if (std::string e = quire_hostile::write_large_document(in, doc); !e.empty()) {
    std::fprintf(stderr, "bench_big_input: %s\n", e.c_str());
    return 1;
  }
  std::printf("document: %d pages, images of %.0f MiB, %.2f GiB (%lld bytes), written in %.1f s\n", doc.pages,
              static_cast<double>(doc.image_bytes()) / (1 << 20), static_cast<double>(size) / (1 << 30),
              static_cast<long long>(size), now_seconds() - t0);

  std::vector<double> cp_s, quire_s, anon_mib;
  auto settle = [&] {
    write_back(dir.path);
    sleep(2);
  };
  for (int round = 1; round <= runs; ++round) {
    timed_run c, q, null_run;
    auto time_cp = [&] {
      settle();
      c = run_timed({"cp", in, copy});
      std::remove(copy.c_str());
    };
    bool linearized = true;
    auto time_quire = [&] {
      settle();
      q = run_timed({QUIRE_CLI, "optimize", in, out});
      if (q.ok && round == 1) linearized = quire_check(out.c_str()) == 1;
      std::remove(out.c_str());
    };
    if (round % 2) {
      time_cp();
      time_quire();
    } else {
      time_quire();
      time_cp();
    }
    null_run = run_timed({QUIRE_CLI, "optimize", in, "/dev/null"});
    if (!c.ok || !q.ok || !null_run.ok) {
      std::fprintf(stderr, "bench_big_input: %s failed\n", c.ok ? "quire optimize" : "cp");
      return 1;
    }
    if (!linearized) {
      std::fprintf(stderr, "bench_big_input: the output is not linearized: %s\n", quire_last_error());
      return 1;
    }
    std::printf(
        "round %d: cp %.2f s; quire %.2f s (%.2f x cp), peak RssAnon %.1f MiB, max RSS %.0f MiB; "
        "quire to /dev/null %.2f s\n",
        round, c.seconds, q.seconds, q.seconds / c.seconds, static_cast<double>(q.peak_anon_kib) / 1024,
        static_cast<double>(q.max_rss_kib) / 1024, null_run.seconds);
    std::fflush(stdout);
    cp_s.push_back(c.seconds);
    quire_s.push_back(q.seconds);
    anon_mib.push_back(static_cast<double>(q.peak_anon_kib) / 1024);
  }

  const double ratio = median(quire_s) / median(cp_s);
  const double anon = *std::max_element(anon_mib.begin(), anon_mib.end());
  std::printf("median of %d: cp %.2f s, quire %.2f s, quire/cp %.2f (goal at most %.0f): %s\n", runs,
              median(cp_s), median(quire_s), ratio, goal_cp_ratio, ratio <= goal_cp_ratio ? "met" : "not met");
  std::printf("highest peak RssAnon %.1f MiB (goal at most %.0f MiB): %s\n", anon, goal_anon_mib,
              anon <= goal_anon_mib ? "met" : "not met");
  return 0;
}
