/*
 * Gathers input paths in two independent ways: by walking a folder tree, or by splitting a list
 * that is first read whole into memory. The walk carries on past a folder it cannot read and adds
 * a line to errors, so its result may be partial. The list reader gives up at the first failure
 * and returns the reason, leaving out as it was.
 */
#include "file_list.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "standard_streams.h"

namespace quire_cli {

namespace {

// Lets unique_ptr close each folder at the end of its loop pass, so that only one is open at a
// time.
struct dir_closer {
  void operator()(DIR *d) const { ::closedir(d); }
};

// 'ends_in_pdf()' - the name ends in ".pdf", in any case.
bool ends_in_pdf(const char *name) {
  const std::size_t n = std::strlen(name);
  if (n < 4) return false;
  const char *e = name + n - 4;
  // Setting bit 0x20 turns an ASCII capital into its small letter: 'P' is 0x50 and becomes 0x70,
  // 'p'.
  return e[0] == '.' && (e[1] | 0x20) == 'p' && (e[2] | 0x20) == 'd' && (e[3] | 0x20) == 'f';
}

// 'joined()' - folder/name, with one slash between.
std::string joined(const std::string &folder, const char *name) {
  return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

}  // namespace

bool is_folder(const std::string &path) {
  struct stat st;
  return path != standard_stream_name && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::vector<std::string> pdf_files_below(const std::string &folder, std::vector<std::string> &errors) {
  std::vector<std::string> found;
  // The folders still to read; an explicit stack, so that a deep tree costs
  // heap, not the call stack.
  std::vector<std::string> pending{folder};
  while (!pending.empty()) {
    // Moved out before the pop, since the loop below pushes onto pending while dir is still in
    // use.
    const std::string dir = std::move(pending.back());
    pending.pop_back();
    std::unique_ptr<DIR, dir_closer> d(::opendir(dir.c_str()));
    if (!d) {
      errors.push_back("cannot read folder '" + dir + "': " + std::strerror(errno));
      continue;
    }
    // Each entry's type is asked of the entry itself (lstat), so that a
    // symbolic link is seen as one and left out.
    const int dfd = ::dirfd(d.get());
    errno = 0;
    while (const dirent *e = ::readdir(d.get())) {
      if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
      struct stat st;
      if (::fstatat(dfd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
      if (S_ISDIR(st.st_mode))
        pending.push_back(joined(dir, e->d_name));
      else if (S_ISREG(st.st_mode) && ends_in_pdf(e->d_name))
        found.push_back(joined(dir, e->d_name));
      errno = 0;
    }
    // Paths taken from this folder before the error stay in found and pending.
    if (errno != 0) errors.push_back("cannot read folder '" + dir + "': " + std::strerror(errno));
  }
  std::sort(found.begin(), found.end());
  return found;
}

std::string read_file_list(const std::string &path, bool nul_separated, std::vector<std::string> &out) {
  const bool from_stdin = path == standard_stream_name;
  const int fd = from_stdin ? 0 : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  struct stat st;
  // Opening a folder read-only succeeds, so it is caught here, before the first read.
  if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    if (!from_stdin) ::close(fd);
    return "it is a folder";
  }
  std::string text;
  char block[65536];
  std::string reason;
  for (;;) {
    const ssize_t n = ::read(fd, block, sizeof block);
    if (n > 0) {
      text.append(block, static_cast<std::size_t>(n));
    } else if (n == 0) {
      break;
    } else if (errno != EINTR) {
      reason = std::strerror(errno);
      break;
    }
  }
  if (!from_stdin) ::close(fd);
  if (!reason.empty()) return reason;

  const char separator = nul_separated ? '\0' : '\n';
  // With line feeds, "a\n\nb" gives "a", then an empty entry at 2 that is skipped, then "b", which
  // runs to the end of the text as no separator follows; at becomes 5, past the size of 4, and the
  // loop ends.
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find(separator, at);
    if (end == std::string::npos) end = text.size();
    std::string name = text.substr(at, end - at);
    at = end + 1;
    if (name.empty()) continue;
    out.push_back(name == standard_stream_name ? "./-" : std::move(name));
  }
  return "";
}

}  // namespace quire_cli
