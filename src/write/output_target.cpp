#include "write/output_target.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace quire {

namespace {

// Links followed before giving up, as the kernel does.
constexpr int max_link_hops = 40;

std::string_view name_of(std::string_view path) {
  auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// 'small_number()' - the decimal number that text is (digits only, below
// 10^9), or -1.
long small_number(std::string_view text) {
  if (text.empty() || text.size() > 9) return -1;
  long n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

// 'fd_folder_owner()' - the process whose descriptor folder dir is:
// "/proc/P/fd" or "/proc/P/task/T/fd" give P, the links to this process's
// own ("/dev/fd", "/proc/self/fd", "/proc/thread-self/fd") its PID; -1
// for any other folder. Only the text is read.
long fd_folder_owner(std::string_view dir) {
  if (dir == "/dev/fd" || dir == "/proc/self/fd" || dir == "/proc/thread-self/fd") return getpid();
  constexpr std::string_view proc = "/proc/";
  if (dir.substr(0, proc.size()) != proc || dir.size() < proc.size() + 4 || dir.substr(dir.size() - 3) != "/fd")
    return -1;
  std::string_view inner = dir.substr(proc.size(), dir.size() - proc.size() - 3);  // "P" or "P/task/T"
  auto slash = inner.find('/');
  long pid = small_number(inner.substr(0, slash));
  if (pid < 0 || slash == std::string_view::npos) return pid;
  std::string_view task = inner.substr(slash);
  constexpr std::string_view task_head = "/task/";
  if (task.substr(0, task_head.size()) != task_head || small_number(task.substr(task_head.size())) < 0) return -1;
  return pid;
}

// A path in some process's descriptor folder: whose, and which descriptor.
struct fd_link {
  long owner = -1;
  long fd = -1;
};

fd_link fd_link_at(const std::string &path) {
  if (path == "/dev/stdin") return {getpid(), 0};
  if (path == "/dev/stdout") return {getpid(), 1};
  if (path == "/dev/stderr") return {getpid(), 2};
  const long fd = small_number(name_of(path));
  if (fd < 0 || fd > INT_MAX) return {};
  const std::string dir = folder_of(path);
  if (long owner = fd_folder_owner(dir); owner >= 0) return {owner, fd};
  // The folder may be a link to a descriptor folder, or reach one through
  // "..": its canonical path tells.
  char real[PATH_MAX];
  if (realpath(dir.c_str(), real) == nullptr) return {};
  if (long owner = fd_folder_owner(real); owner >= 0) return {owner, fd};
  return {};
}

}  // namespace

std::string folder_of(const std::string &path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool output_is_replaceable(const char *output_path) {
  const target_kind kind = find_output_target(output_path).kind;
  return kind != target_kind::descriptor && kind != target_kind::direct;
}

int descriptor_named(const std::string &path) {
  const fd_link link = fd_link_at(path);
  return link.owner == getpid() ? static_cast<int>(link.fd) : -1;
}

output_target find_output_target(const char *output_path) {
  output_target t;
  std::string path = output_path;
  for (int hop = 0; hop <= max_link_hops; ++hop) {
    // A descriptor folder's entries are links that the system resolves to the
    // open file itself; their text (a path, or "pipe:[...]") is no path to
    // replace.
    if (const fd_link link = fd_link_at(path); link.owner >= 0) {
      if (link.owner == getpid()) {
        t.kind = target_kind::descriptor;
        t.fd = static_cast<int>(link.fd);
        return t;
      }
      t.kind = target_kind::direct;
      t.path = path;
      (void)stat(path.c_str(), &t.st);
      return t;
    }
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) {
      if (errno == ELOOP) break;  // a folder on the way loops
      t.kind = target_kind::create;  // nothing there: created, or its open says why not
      t.path = path;
      return t;
    }
    if (!S_ISLNK(st.st_mode)) {
      t.kind = S_ISREG(st.st_mode) ? target_kind::replace : target_kind::direct;
      t.path = path;
      t.st = st;
      return t;
    }
    std::vector<char> link(static_cast<std::size_t>(PATH_MAX) + 1);
    ssize_t n = readlink(path.c_str(), link.data(), link.size() - 1);
    if (n <= 0) {
      t.kind = target_kind::create;
      t.path = path;
      return t;
    }
    std::string to(link.data(), static_cast<std::size_t>(n));
    path = to[0] == '/' ? to : folder_of(path) + "/" + to;
  }
  t.kind = target_kind::refused;
  t.error = ELOOP;
  return t;
}

}  // namespace quire
