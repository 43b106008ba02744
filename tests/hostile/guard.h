// Running a piece of work in a child process under guards: a limit on the
// address space and an alarm. A hostile input that makes the library crash,
// allocate without bound or loop kills only the child, and the test reads
// what happened from its exit status. The benchmark of the hostile inputs
// runs the same way and reads the child's time and peak memory.
#pragma once

#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <exception>
#include <functional>
#include <string>

namespace quire_hostile {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool address_sanitizer = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool address_sanitizer = true;
#else
inline constexpr bool address_sanitizer = false;
#endif
#else
inline constexpr bool address_sanitizer = false;
#endif

// Address space of the child: generous for every input of these tests (the
// largest legitimate need is one object stream of 256 MiB beside its input),
// far below what an unbounded allocation would take. Under AddressSanitizer,
// whose shadow memory needs terabytes of address space, no limit is set.
inline constexpr std::uint64_t default_address_space = 3ull << 30;

struct guarded_result {
  bool exited = false;   // the child ended through exit
  int exit_code = -1;    // its exit code
  int signal = 0;        // or the signal that killed it (SIGALRM: the alarm)
  std::string out;       // what the work returned
  double cpu_seconds = 0;
  double wall_seconds = 0;
  long peak_rss_kib = 0;

  bool ok() const { return exited && exit_code == 0; }
  std::string describe() const {
    if (exited) return "child exited with " + std::to_string(exit_code) + (out.empty() ? "" : ": " + out);
    if (signal == SIGALRM) return "child ran past its alarm";
    return "child killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
  }
};

// 'run_guarded()' - run work in a child with an alarm of seconds and an
// address space of at most as_bytes (0: no limit), and return how it ended
// and the text the work returned. The child leaves through _exit, so it runs
// no destructors of the parent's objects.
inline guarded_result run_guarded(const std::function<std::string()> &work, unsigned seconds,
                                  std::uint64_t as_bytes = default_address_space) {
  guarded_result r;
  int fds[2];
  if (pipe(fds) != 0) {
    r.out = "pipe failed";
    return r;
  }
  timeval t0{};
  gettimeofday(&t0, nullptr);
  const pid_t pid = fork();
  if (pid < 0) {
    r.out = "fork failed";
    close(fds[0]);
    close(fds[1]);
    return r;
  }
  if (pid == 0) {
    close(fds[0]);
    if (as_bytes && !address_sanitizer) {
      rlimit lim{as_bytes, as_bytes};
      setrlimit(RLIMIT_AS, &lim);
    }
    alarm(seconds);
    std::string text;
    int code = 0;
    try {
      text = work();
    } catch (const std::exception &e) {
      text = std::string("exception: ") + e.what();
      code = 3;
    } catch (...) {
      text = "unknown exception";
      code = 3;
    }
    const char *p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      p += n;
      left -= static_cast<std::size_t>(n);
    }
    close(fds[1]);
    _exit(code);
  }
  close(fds[1]);
  char chunk[4096];
  for (;;) {
    ssize_t n = read(fds[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    r.out.append(chunk, static_cast<std::size_t>(n));
  }
  close(fds[0]);
  int status = 0;
  rusage ru{};
  while (wait4(pid, &status, 0, &ru) < 0 && errno == EINTR) {
  }
  timeval t1{};
  gettimeofday(&t1, nullptr);
  r.wall_seconds = static_cast<double>(t1.tv_sec - t0.tv_sec) + static_cast<double>(t1.tv_usec - t0.tv_usec) / 1e6;
  r.cpu_seconds = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
                  static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
  r.peak_rss_kib = ru.ru_maxrss;
  if (WIFEXITED(status)) {
    r.exited = true;
    r.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    r.signal = WTERMSIG(status);
  }
  return r;
}

}  // namespace quire_hostile
