/*
 * Does the targets' file work with POSIX calls and keeps one scratch folder per process. Its path
 * sits in a function-local static that scratch_dir fills once; the destructor deletes the tree at
 * normal exit, so an abort through fuzz_fail leaves it on disk. Failed writes end the run, while a
 * failed read is returned to the caller.
 */
#include "fuzz_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

namespace quire_fuzz {

namespace {

struct scratch_owner {
  std::string path;
  ~scratch_owner() {
    if (path.empty()) return;
    std::error_code ec;
    // The error_code overload reports failure without throwing, since an exception leaving a
    // destructor would terminate the process.
    std::filesystem::remove_all(path, ec);
  }
};

scratch_owner &owner() {
  static scratch_owner o;
  return o;
}

}  // namespace

const std::string &scratch_dir() {
  scratch_owner &o = owner();
  if (o.path.empty()) {
    const char *tmp = std::getenv("TMPDIR");
    std::string tmpl = std::string(tmp && *tmp ? tmp : "/tmp") + "/quire-fuzz-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, NUL-terminated copy.
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    if (!mkdtemp(buf.data())) fuzz_fail(__FILE__, __LINE__, "cannot create a scratch folder");
    o.path = buf.data();
  }
  return o.path;
}

std::string scratch_path(const char *name) { return scratch_dir() + "/" + name; }

void write_bytes(const std::string &path, const std::uint8_t *data, std::size_t size) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) fuzz_fail(__FILE__, __LINE__, "cannot create a scratch file");
  std::size_t done = 0;
  // write may take fewer bytes than asked: if 4096 of 10000 go out, the next pass sends 5904 from
  // offset 4096.
  while (done < size) {
    ssize_t n = ::write(fd, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) fuzz_fail(__FILE__, __LINE__, "cannot write a scratch file");
    done += static_cast<std::size_t>(n);
  }
  ::close(fd);
}

bool read_bytes(const std::string &path, std::vector<unsigned char> &out) {
  out.clear();
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  unsigned char chunk[65536];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out.insert(out.end(), chunk, chunk + n);
  }
  ::close(fd);
  return true;
}

std::vector<std::string> dir_entries(const std::string &dir) {
  std::vector<std::string> names;
  // A folder that cannot be opened gives an empty list, just as an empty one does.
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != "..") names.push_back(n);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace quire_fuzz
