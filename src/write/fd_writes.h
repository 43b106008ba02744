// Writing the pieces of a file to a descriptor: every byte, with the signals
// that a failed write may raise held back, so that the run fails with its
// message instead of ending the host process.
#pragma once

#include <signal.h>
#include <sys/uio.h>

#include <vector>

namespace quire {

// 'write_all()' - write every piece to fd, a batch of pieces of at most
// 64 KiB per call, resuming after short writes and interruptions. False on a
// failed write.
bool write_all(int fd, std::vector<iovec> pieces);

// 'signal_hold' - holds back SIGPIPE and SIGXFSZ while the file is written:
// a reader of a pipe that has gone away, or a file-size limit (ulimit -f),
// then makes the write fail with EPIPE or EFBIG, so that the run can clean up
// and report, instead of ending the host process. A signal that these writes
// raised is taken back before the old mask returns.
class signal_hold {
 public:
  signal_hold();
  ~signal_hold();
  signal_hold(const signal_hold &) = delete;
  signal_hold &operator=(const signal_hold &) = delete;

 private:
  sigset_t set_{}, old_{};
  bool pipe_was_pending_ = false, fsize_was_pending_ = false;
};

// 'ending_signals_held' - holds back SIGINT, SIGTERM and SIGHUP in this
// thread for a few system calls: a temporary file is created and published
// for the host's handler (see output_hooks.h) as one step, so that a handler
// never misses a file that exists. The library installs no handler.
class ending_signals_held {
 public:
  ending_signals_held();
  ~ending_signals_held();
  ending_signals_held(const ending_signals_held &) = delete;
  ending_signals_held &operator=(const ending_signals_held &) = delete;

 private:
  sigset_t old_{};
};

}  // namespace quire
