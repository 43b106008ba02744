// Worker processes. Each worker is forked once and then loops: it receives
// the index of a job over its socket, runs the job with the library and
// sends the result back, until the parent closes the socket. A worker that
// dies mid-job is replaced, and its job is reported as crashed.
#include "jobs.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

#include "already_linearized.h"
#include "core/error.h"
#include "check/full_check.h"
#include "failure_note.h"
#include "optimize.h"
#include "quire.h"
#include "replace_notes.h"
#include "run_notes.h"
#include "signal_cleanup.h"
#include "standard_streams.h"
#include "write/fd_writes.h"
#include "write/output_hooks.h"

namespace quire_cli {

namespace {

std::int64_t file_size(const std::string &path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

// 'send_all()' - sends len bytes, retrying after signals; false when the
// other side is gone. MSG_NOSIGNAL keeps a dead peer from raising SIGPIPE.
bool send_all(int fd, const void *data, std::size_t len) {
  const char *p = static_cast<const char *>(data);
  while (len > 0) {
    ssize_t n = ::send(fd, p, len, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// 'recv_all()' - receives exactly len bytes; false at end of stream or on an
// error before that.
bool recv_all(int fd, void *data, std::size_t len) {
  char *p = static_cast<char *>(data);
  while (len > 0) {
    ssize_t n = ::recv(fd, p, len, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    len -= static_cast<std::size_t>(n);
  }
  return true;
}

// A result on the wire: ok and skipped (1 byte, bits 0 and 1), linearized
// (1 byte), bytes_in and bytes_out (8 bytes each), the lengths of the
// message, of the notes, of the faults and of the repairs (4 bytes each), the
// message's kind (1 byte), the message, the notes, the faults, the repairs
// (each ended by a line feed). A fault is its grade and
// table (1 byte each), object, offset and entry (8 bytes each), the length
// of its text (4 bytes) and the text.
std::string faults_wire(const std::vector<quire::check_fault> &faults) {
  std::string w;
  for (const quire::check_fault &f : faults) {
    char head[1 + 1 + 8 + 8 + 8 + 4];
    head[0] = static_cast<char>(f.grade);
    head[1] = static_cast<char>(f.table);
    const auto len = static_cast<std::uint32_t>(f.what.size());
    std::memcpy(&head[2], &f.object, 8);
    std::memcpy(&head[10], &f.offset, 8);
    std::memcpy(&head[18], &f.entry, 8);
    std::memcpy(&head[26], &len, 4);
    w.append(head, sizeof head);
    w += f.what;
  }
  return w;
}

bool faults_from_wire(const std::string &w, std::vector<quire::check_fault> &faults) {
  constexpr std::size_t head = 1 + 1 + 8 + 8 + 8 + 4;
  for (std::size_t i = 0; i < w.size();) {
    if (w.size() - i < head) return false;
    quire::check_fault f;
    f.grade = static_cast<quire::fault_grade>(w[i]);
    f.table = static_cast<quire::hint_table>(w[i + 1]);
    std::uint32_t len = 0;
    std::memcpy(&f.object, &w[i + 2], 8);
    std::memcpy(&f.offset, &w[i + 10], 8);
    std::memcpy(&f.entry, &w[i + 18], 8);
    std::memcpy(&len, &w[i + 26], 4);
    i += head;
    if (w.size() - i < len) return false;
    f.what.assign(w, i, len);
    i += len;
    faults.push_back(std::move(f));
  }
  return true;
}

bool send_result(int fd, const job_result &r) {
  const std::string faults = faults_wire(r.faults);
  std::string repaired;
  for (const std::string &s : r.repaired) repaired += s + "\n";
  std::string wire(1 + 1 + 8 + 8 + 4 + 4 + 4 + 4 + 1, '\0');
  wire[0] = static_cast<char>((r.ok ? 1 : 0) | (r.skipped ? 2 : 0));
  wire[1] = r.linearized ? 1 : 0;
  const auto message_len = static_cast<std::uint32_t>(r.message.size());
  const auto notes_len = static_cast<std::uint32_t>(r.notes.size());
  const auto faults_len = static_cast<std::uint32_t>(faults.size());
  std::memcpy(&wire[2], &r.bytes_in, 8);
  std::memcpy(&wire[10], &r.bytes_out, 8);
  std::memcpy(&wire[18], &message_len, 4);
  std::memcpy(&wire[22], &notes_len, 4);
  const auto repaired_len = static_cast<std::uint32_t>(repaired.size());
  std::memcpy(&wire[26], &faults_len, 4);
  std::memcpy(&wire[30], &repaired_len, 4);
  wire[34] = static_cast<char>(r.kind);
  wire += r.message;
  wire += r.notes;
  wire += faults;
  wire += repaired;
  return send_all(fd, wire.data(), wire.size());
}

std::optional<job_result> recv_result(int fd) {
  char head[1 + 1 + 8 + 8 + 4 + 4 + 4 + 4 + 1];
  if (!recv_all(fd, head, sizeof head)) return std::nullopt;
  job_result r;
  std::uint32_t message_len, notes_len, faults_len, repaired_len;
  r.ok = (head[0] & 1) != 0;
  r.skipped = (head[0] & 2) != 0;
  r.linearized = head[1] == 1;
  std::memcpy(&r.bytes_in, &head[2], 8);
  std::memcpy(&r.bytes_out, &head[10], 8);
  std::memcpy(&message_len, &head[18], 4);
  std::memcpy(&notes_len, &head[22], 4);
  std::memcpy(&faults_len, &head[26], 4);
  std::memcpy(&repaired_len, &head[30], 4);
  r.kind = static_cast<quire::error_kind>(head[34]);
  r.message.resize(message_len);
  r.notes.resize(notes_len);
  std::string faults(faults_len, '\0');
  if (message_len > 0 && !recv_all(fd, r.message.data(), message_len)) return std::nullopt;
  if (notes_len > 0 && !recv_all(fd, r.notes.data(), notes_len)) return std::nullopt;
  if (faults_len > 0 && !recv_all(fd, faults.data(), faults_len)) return std::nullopt;
  if (!faults_from_wire(faults, r.faults)) return std::nullopt;
  std::string repaired(repaired_len, '\0');
  if (repaired_len > 0 && !recv_all(fd, repaired.data(), repaired_len)) return std::nullopt;
  for (std::size_t at = 0, end; (end = repaired.find('\n', at)) != std::string::npos; at = end + 1)
    r.repaired.push_back(repaired.substr(at, end - at));
  return r;
}

[[noreturn]] void worker_loop(int fd, const std::vector<job> &jobs) {
  try {
    std::uint32_t index;
    while (recv_all(fd, &index, sizeof index)) {
      if (index >= jobs.size() || !send_result(fd, run_job(jobs[index]))) _exit(1);
    }
  } catch (...) {
    _exit(1);
  }
  _exit(0);
}

// 'stop_reason()' - what became of a worker that did not report.
std::string stop_reason(int status) {
  char text[160];
  if (WIFSIGNALED(status)) {
    int sig = WTERMSIG(status);
    std::snprintf(text, sizeof text, "the worker process was killed by signal %d (%s)", sig, strsignal(sig));
  } else if (WIFEXITED(status)) {
    std::snprintf(text, sizeof text, "the worker process exited with status %d", WEXITSTATUS(status));
  } else {
    std::snprintf(text, sizeof text, "the worker process stopped");
  }
  return text;
}

struct worker {
  pid_t pid = -1;
  int fd = -1;
  std::optional<std::size_t> current;  // the job it is working on
};

class pool {
 public:
  pool(const std::vector<job> &jobs, const std::function<void(std::size_t, const job_result &)> &on_result,
       const std::function<void(std::size_t)> &on_progress)
      : jobs_(jobs), results_(jobs.size()), on_result_(on_result), on_progress_(on_progress) {}

  ~pool() {
    for (auto &w : workers_) retire(w);
  }
  pool(const pool &) = delete;
  pool &operator=(const pool &) = delete;

  void run(int max_workers) {
    std::size_t wanted = std::min<std::size_t>(static_cast<std::size_t>(std::max(max_workers, 1)), jobs_.size());
    while (workers_.size() < wanted && start_worker()) {
    }
    for (auto &w : workers_) assign(w);
    while (finished_ < jobs_.size()) {
      if (!busy()) {
        // No worker could be started: do the rest here.
        while (next_ < jobs_.size()) finish(next_, run_job(jobs_[next_])), ++next_;
        break;
      }
      wait_for_results();
      // Replace the workers that died while there is still work.
      std::size_t alive = std::count_if(workers_.begin(), workers_.end(), [](const worker &w) { return w.fd >= 0; });
      while (next_ < jobs_.size() && alive < wanted && start_worker()) {
        assign(workers_.back());
        ++alive;
      }
    }
  }

 private:
  bool busy() const {
    return std::any_of(workers_.begin(), workers_.end(), [](const worker &w) { return w.current.has_value(); });
  }

  bool start_worker() {
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return false;
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t parent = ::getpid();
    // The ending signals wait until the new worker is tracked (in the
    // parent) or has forgotten the parent's workers (in the worker).
    quire::ending_signals_held hold;
    pid_t pid = ::fork();
    if (pid < 0) {
      ::close(sv[0]);
      ::close(sv[1]);
      return false;
    }
    if (pid == 0) {
      if (!become_worker(parent)) _exit(1);
      // The other workers' sockets stay with the parent, so that each worker
      // sees the end of its own stream when the parent closes it.
      ::close(sv[0]);
      for (auto &w : workers_)
        if (w.fd >= 0) ::close(w.fd);
      worker_loop(sv[1], jobs_);
    }
    track_worker(pid);
    ::close(sv[1]);
    workers_.push_back({pid, sv[0], std::nullopt});
    return true;
  }

  // 'assign()' - gives the worker the next job, or lets it go when there is none.
  void assign(worker &w) {
    if (w.fd < 0) return;
    if (next_ >= jobs_.size()) {
      retire(w);
      return;
    }
    std::uint32_t index = static_cast<std::uint32_t>(next_);
    if (!send_all(w.fd, &index, sizeof index)) {
      retire(w);  // it died between jobs; the job stays for another worker
      return;
    }
    w.current = next_++;
  }

  // 'retire()' - closes the worker's socket and waits for it to exit;
  // returns its exit status.
  int retire(worker &w) {
    int status = 0;
    if (w.fd >= 0) ::close(w.fd);
    w.fd = -1;
    if (w.pid > 0) {
      untrack_worker(w.pid);
      while (::waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
      }
    }
    w.pid = -1;
    return status;
  }

  void wait_for_results() {
    std::vector<pollfd> fds;
    std::vector<worker *> owners;
    for (auto &w : workers_) {
      if (!w.current) continue;
      fds.push_back({w.fd, POLLIN, 0});
      owners.push_back(&w);
    }
    while (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno != EINTR) return;
    }
    for (std::size_t i = 0; i < fds.size(); ++i) {
      if (fds[i].revents == 0) continue;
      worker &w = *owners[i];
      std::size_t index = *w.current;
      w.current.reset();
      if (auto r = recv_result(w.fd)) {
        finish(index, *r);
        assign(w);
      } else {
        job_result crashed;
        crashed.crashed = true;
        crashed.message = stop_reason(retire(w));
        crashed.bytes_in = file_size(library_input_path(jobs_[index].input));
        finish(index, crashed);
      }
    }
  }

  void finish(std::size_t index, const job_result &r) {
    results_[index] = r;
    ++finished_;
    on_progress_(finished_);
    while (reported_ < results_.size() && results_[reported_]) {
      on_result_(reported_, *results_[reported_]);
      results_[reported_].reset();
      ++reported_;
    }
  }

  const std::vector<job> &jobs_;
  std::vector<std::optional<job_result>> results_;
  const std::function<void(std::size_t, const job_result &)> &on_result_;
  const std::function<void(std::size_t)> &on_progress_;
  std::vector<worker> workers_;
  std::size_t next_ = 0;      // the next job to hand out
  std::size_t finished_ = 0;  // jobs with a result
  std::size_t reported_ = 0;  // jobs passed to on_result
};

}  // namespace

job_result run_job(const job &j) {
  job_result r;
  const std::string input = library_input_path(j.input), output = library_output_path(j.output);
  r.bytes_in = file_size(input);
  if (j.kind == job_kind::check) {
    r.ok = quire_check(input.c_str()) == 1;
    r.linearized = r.ok;
  } else if (j.kind == job_kind::check_full) {
    quire::full_check_result full = quire::check_file_full(input.c_str(), j.options.password ? &*j.options.password : nullptr);
    r.linearized = full.linearized;
    r.ok = full.passes(j.strict);
    r.faults = std::move(full.faults);
    if (full.linearized) return r;
  } else if (j.skip_linearized && already_linearized(input, j.options.password ? &*j.options.password : nullptr)) {
    r.ok = r.skipped = true;
    r.message = "already linearized";
    r.bytes_out = r.bytes_in;  // the file as it stays
    return r;
  } else {
    quire::run_report report;
    r.ok = quire::optimize_file(input.c_str(), output.c_str(), j.options, &report);
    if (r.ok) {
      const quire::output_account &account = quire::last_output_account();
      r.bytes_out = static_cast<std::int64_t>(account.bytes);
      r.notes = run_notes(j.input, j.output, report);
      r.repaired = repairs(report);
      const std::string replaced = replace_notes(j.output, account);
      if (!replaced.empty()) r.notes += replaced + "\n";
    }
  }
  if (!r.ok) {
    r.message = quire_last_error();
    r.kind = quire::last_error_kind();
    r.notes = failure_note({input, output, j.input, j.output, r.kind, quire::last_error_errno()});
  }
  return r;
}

void run_jobs(const std::vector<job> &jobs, int workers,
              const std::function<void(std::size_t, const job_result &)> &on_result,
              const std::function<void(std::size_t)> &on_progress) {
  // One file needs no worker: a crash would cost that file only anyway.
  if (jobs.size() == 1) {
    const job_result r = run_job(jobs[0]);
    on_progress(1);
    on_result(0, r);
    return;
  }
  pool p(jobs, on_result, on_progress);
  p.run(workers);
}

}  // namespace quire_cli
