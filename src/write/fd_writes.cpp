#include "write/fd_writes.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace quire {

namespace {

// Pieces handed to one writev call.
constexpr std::size_t max_iov_per_call = 1024;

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
    std::size_t count = std::min(pieces.size() - first, max_iov_per_call);
    ssize_t n = writev(fd, pieces.data() + first, static_cast<int>(count));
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
