// The handler may only make async-signal-safe calls: kill, waitpid, unlink,
// sigaction, sigprocmask, raise; it reads lock-free atomics and the
// library's published path, never the heap.
#include "signal_cleanup.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "write/output_hooks.h"

namespace quire_cli {

namespace {

constexpr int ending_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Room for every worker that runs at once (at most 256).
constexpr std::size_t max_tracked = 512;
std::atomic<pid_t> tracked[max_tracked];
static_assert(std::atomic<pid_t>::is_always_lock_free);

extern "C" void on_ending_signal(int sig) {
  // The workers first: each removes its own temporary file.
  for (auto &slot : tracked)
    if (pid_t pid = slot.load(); pid > 0) kill(pid, sig);
  for (auto &slot : tracked) {
    if (pid_t pid = slot.load(); pid > 0) {
      while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
  }
  if (const char *temp = quire::pending_temp_path()) unlink(temp);
  // Then the signal again, with its default action: the process ends as if
  // no handler had been there. It is held while this handler runs; letting
  // it in delivers it.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  raise(sig);
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  sigprocmask(SIG_UNBLOCK, &one, nullptr);
  _exit(128 + sig);  // not reached
}

}  // namespace

void install_signal_cleanup() {
  struct sigaction sa {};
  sa.sa_handler = on_ending_signal;
  sigemptyset(&sa.sa_mask);
  for (int sig : ending_signals) sigaddset(&sa.sa_mask, sig);  // one handler at a time
  for (int sig : ending_signals) {
    struct sigaction old {};
    if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(sig, &sa, nullptr);
  }
}

void track_worker(pid_t pid) {
  for (auto &slot : tracked) {
    pid_t empty = 0;
    if (slot.compare_exchange_strong(empty, pid)) return;
  }
}

void untrack_worker(pid_t pid) {
  for (auto &slot : tracked) {
    pid_t expected = pid;
    if (slot.compare_exchange_strong(expected, 0)) return;
  }
}

bool become_worker(pid_t parent) {
  for (auto &slot : tracked) slot.store(0);
  (void)prctl(PR_SET_PDEATHSIG, SIGTERM);
  if (getppid() != parent) return false;  // the parent died before the line above
  sigset_t set;
  sigemptyset(&set);
  for (int sig : ending_signals) sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  return true;
}

}  // namespace quire_cli
