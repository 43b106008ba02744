#include "standard_streams.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "write/fd_writes.h"

namespace quire_cli {

namespace {

// 'copy_all()' - everything from fd `from` to fd `to`; false with errno set
// when a read or a write fails.
bool copy_all(int from, int to) {
  char block[1 << 16];
  for (;;) {
    ssize_t n = ::read(from, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!quire::write_all(to, {{block, static_cast<std::size_t>(n)}})) return false;
  }
}

}  // namespace

std::string library_input_path(const std::string &name) { return name == standard_stream_name ? stdin_path : name; }

std::string library_output_path(const std::string &name) {
  return name == standard_stream_name ? stdout_path : name;
}

std::string take_standard_input() {
  struct stat st;
  if (::fstat(0, &st) != 0) return std::strerror(errno);
  if (S_ISREG(st.st_mode)) return "";
  const int memory = ::memfd_create("quire-stdin", MFD_CLOEXEC);
  if (memory < 0) return std::strerror(errno);
  if (!copy_all(0, memory)) {
    const int e = errno;
    ::close(memory);
    return std::strerror(e);
  }
  // At descriptor 0, without close-on-exec, as standard input is.
  if (::dup2(memory, 0) < 0) {
    const int e = errno;
    ::close(memory);
    return std::strerror(e);
  }
  ::close(memory);
  return "";
}

}  // namespace quire_cli
