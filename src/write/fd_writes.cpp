#include "write/fd_writes.h"

#include <time.h>
#include <unistd.h>

#include <cerrno>

namespace quire {

namespace {

// Pieces handed to one writev call.
constexpr std::size_t max_iov_per_call = 1024;
// Bytes handed to one writev call, as many as the kernel's own file copy
// moves at a time. The page cache gives a write call folios as large as the
// call (up to 2 MiB). On a virtual machine whose free memory goes back to
// the host, large folios come from free blocks that must be faulted in
// afresh, page by page: for a 4 GB output of 100 MB streams, calls of up to
// 2 GiB took 6.9 s (the median of 8 runs alternating with the others), calls
// of 64 KiB 4.3 to 5.4 s, cp 2.7 to 3.4 s. Elsewhere calls of 64 KiB cost
// no more than larger ones.
constexpr std::size_t max_bytes_per_call = std::size_t{64} << 10;

// 'take_back()' - consume a pending sig that the held writes raised (one
// that was pending before is left alone).
void take_back(const sigset_t &pending, int sig, bool was_pending) {
  if (was_pending || sigismember(&pending, sig) != 1) return;
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, sig);
  timespec zero{0, 0};
  sigtimedwait(&one, nullptr, &zero);
}

}  // namespace

bool write_all(int fd, std::vector<iovec> pieces) {
  std::size_t first = 0;
  while (first < pieces.size()) {
    // The batch; its last piece goes in cut short where it passes the limit.
    std::size_t count = 0, bytes = 0;
    while (first + count < pieces.size() && count < max_iov_per_call && bytes < max_bytes_per_call)
      bytes += pieces[first + count++].iov_len;
    iovec &last = pieces[first + count - 1];
    const std::size_t last_len = last.iov_len;
    if (bytes > max_bytes_per_call) last.iov_len -= bytes - max_bytes_per_call;
    ssize_t n = writev(fd, pieces.data() + first, static_cast<int>(count));
    last.iov_len = last_len;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return false;
    // Skip what was written: whole pieces, then the start of a partial one.
    auto left = static_cast<std::size_t>(n);
    while (first < pieces.size() && left >= pieces[first].iov_len) {
      left -= pieces[first].iov_len;
      ++first;
    }
    if (left) {
      pieces[first].iov_base = static_cast<char *>(pieces[first].iov_base) + left;
      pieces[first].iov_len -= left;
    }
  }
  return true;
}

signal_hold::signal_hold() {
  sigemptyset(&set_);
  sigaddset(&set_, SIGPIPE);
  sigaddset(&set_, SIGXFSZ);
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  pipe_was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  fsize_was_pending_ = sigismember(&pending, SIGXFSZ) == 1;
  pthread_sigmask(SIG_BLOCK, &set_, &old_);
}

signal_hold::~signal_hold() {
  sigset_t pending;
  sigemptyset(&pending);
  sigpending(&pending);
  take_back(pending, SIGPIPE, pipe_was_pending_);
  take_back(pending, SIGXFSZ, fsize_was_pending_);
  pthread_sigmask(SIG_SETMASK, &old_, nullptr);
}

ending_signals_held::ending_signals_held() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGHUP);
  pthread_sigmask(SIG_BLOCK, &set, &old_);
}

ending_signals_held::~ending_signals_held() { pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

}  // namespace quire
