#include "write/write_output.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/uio.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <vector>

#include "core/error.h"

namespace quire {

namespace {

// Links followed before giving up, as the kernel does.
constexpr int max_link_hops = 40;
// Names tried for the temporary file before giving up.
constexpr int max_temp_attempts = 64;
// Pieces handed to one writev call.
constexpr std::size_t max_iov_per_call = 1024;

std::string dir_of(const std::string &path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// 'resolve_target()' - the path that is finally replaced: output_path with
// every symbolic link on its last component followed. A dangling link gives
// the path it points to, which is then created.
std::string resolve_target(const char *output_path) {
  std::string path = output_path;
  for (int hop = 0; hop < max_link_hops; ++hop) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
    ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
    if (n <= 0) return path;
    std::string to(link.data(), static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : dir_of(path) + "/" + to;
  }
  return path;
}

// 'gather_pieces()' - every piece of the file in file order, as iovecs.
std::vector<iovec> gather_pieces(const output_plan &plan, const file_layout &lay) {
  std::vector<iovec> v;
  v.reserve(3 * plan.entries.size() + 6);
  auto add = [&v](const void *p, std::uint64_t n) {
    if (n) v.push_back(iovec{const_cast<void *>(p), static_cast<std::size_t>(n)});
  };
  add(lay.header.data(), lay.header.size());
  // The first-page section stands right after the linearization
  // dictionary, the first entry.
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const out_rec &r = plan.entries[i].rec;
    add(r.text.data.get(), r.text.len);
    add(r.data, r.data_len);
    add(r.tail.data(), r.tail.size());
    if (i == 0) add(lay.first_section.data.get(), lay.first_section.len);
  }
  add(lay.main_section.data.get(), lay.main_section.len);
  add(lay.main_trailer.data.get(), lay.main_trailer.len);
  return v;
}

// 'write_all()' - write every piece to fd, a batch of pieces per call,
// resuming after short writes and interruptions.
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

// 'signal_hold' - holds back SIGPIPE and SIGXFSZ while the file is written:
// a reader of a pipe that has gone away, or a file-size limit (ulimit -f),
// then makes the write fail with EPIPE or EFBIG, so that the run can clean up
// and report, instead of ending the host process. A signal that these writes
// raised is taken back before the old mask returns.
class signal_hold {
 public:
  signal_hold() {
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
  ~signal_hold() {
    sigset_t pending;
    sigemptyset(&pending);
    sigpending(&pending);
    take_back(pending, SIGPIPE, pipe_was_pending_);
    take_back(pending, SIGXFSZ, fsize_was_pending_);
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  signal_hold(const signal_hold &) = delete;
  signal_hold &operator=(const signal_hold &) = delete;

 private:
  static void take_back(const sigset_t &pending, int sig, bool was_pending) {
    if (was_pending || sigismember(&pending, sig) != 1) return;
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, sig);
    timespec zero{0, 0};
    sigtimedwait(&one, nullptr, &zero);
  }

  sigset_t set_{}, old_{};
  bool pipe_was_pending_ = false, fsize_was_pending_ = false;
};

// 'write_direct()' - write to a path that is not a regular file (a pipe, a
// device), every write checked.
bool write_direct(const char *output_path, const std::string &target,
                  const std::vector<iovec> &pieces) {
  int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }
  bool ok;
  {
    signal_hold hold;
    ok = write_all(fd, pieces);
    ok = close(fd) == 0 && ok;
  }
  if (!ok) set_error(error_kind::cannot_write_output, output_path);
  return ok;
}

// 'preallocate()' - give the new file at fd its blocks for len bytes before
// the writes fill them: a file system that would otherwise reserve and
// place every block as the write reaches it (ext4, XFS) then takes the
// writes faster. File systems in memory gain nothing and are left alone, as
// is any file system that cannot do it; the writes decide either way.
void preallocate(int fd, std::uint64_t len) {
  constexpr long tmpfs_magic = 0x01021994;
  constexpr long ramfs_magic = 0x858458f6;
  struct statfs fs {};
  if (len == 0 || fstatfs(fd, &fs) != 0) return;
  if (static_cast<long>(fs.f_type) == tmpfs_magic || static_cast<long>(fs.f_type) == ramfs_magic) return;
  (void)fallocate(fd, 0, 0, static_cast<off_t>(len));
}

// 'open_temp()' - create a new file beside target, with the mode that a new
// file gets (0666 less the umask). Its name goes to temp_path.
int open_temp(const std::string &target, std::string &temp_path) {
  const std::string dir = dir_of(target);
  for (int attempt = 0; attempt < max_temp_attempts; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "/.quire-%ld-%lx-%d.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec),
                  attempt);
    temp_path = dir + suffix;
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

}  // namespace

bool write_output(const char *output_path, const output_plan &plan, const file_layout &lay) {
  const std::string target = resolve_target(output_path);
  const std::vector<iovec> pieces = gather_pieces(plan, lay);

  struct stat st;
  const bool exists = stat(target.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return write_direct(output_path, target, pieces);

  // An existing file that may not be written is not replaced either.
  if (exists && access(target.c_str(), W_OK) != 0) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }

  std::string temp_path;
  int fd = open_temp(target, temp_path);
  if (fd < 0) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }

  // An existing file keeps its mode and, where allowed, its owner.
  bool ok = true;
  if (exists) {
    if (st.st_uid != geteuid() || st.st_gid != getegid()) (void)!fchown(fd, st.st_uid, st.st_gid);
    ok = fchmod(fd, st.st_mode & 07777) == 0;
  }
  {
    // A file-size limit stops the preallocation as it stops a write: with
    // SIGXFSZ held back, both simply fail.
    signal_hold hold;
    if (ok) {
      std::uint64_t total = 0;
      for (const iovec &piece : pieces) total += piece.iov_len;
      preallocate(fd, total);
    }
    ok = ok && write_all(fd, pieces);
    ok = close(fd) == 0 && ok;
  }
  ok = ok && rename(temp_path.c_str(), target.c_str()) == 0;
  if (!ok) {
    unlink(temp_path.c_str());
    set_error(error_kind::cannot_write_output, output_path);
    return false;
  }
  return true;
}

}  // namespace quire
