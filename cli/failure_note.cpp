#include "failure_note.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>

#include "name_text.h"
#include "report.h"
#include "write/output_target.h"

namespace quire_cli {

namespace {

using quire::error_kind;

std::string quoted(const std::string &name) { return "'" + terminal_text(name) + "'"; }

std::string joined(const std::string &cause, const std::string &advice) {
  if (cause.empty()) return advice;
  if (advice.empty()) return cause;
  return cause + "; " + advice;
}

// 'kind_of_file()' - "a folder", "a pipe", "a device", "a socket" for a
// file that is not a regular one, "" for a regular one.
std::string kind_of_file(const struct stat &st) {
  if (S_ISDIR(st.st_mode)) return "a folder";
  if (S_ISFIFO(st.st_mode)) return "a pipe";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "a device";
  if (S_ISSOCK(st.st_mode)) return "a socket";
  return "";
}

// 'input_cause()' - why the input cannot be read, found again: the system's
// reason at the first step that fails (its status, an open, a read), or what
// it is when it is no regular file. "" when every step works.
std::string input_cause(const failure &f) {
  struct stat st;
  if (::stat(f.input.c_str(), &st) != 0) return quoted(f.shown_input) + ": " + std::strerror(errno);
  if (const std::string what = kind_of_file(st); !what.empty()) return quoted(f.shown_input) + " is " + what;
  const int fd = ::open(f.input.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return quoted(f.shown_input) + ": " + std::strerror(errno);
  char byte;
  const bool read_fails = ::read(fd, &byte, 1) < 0;
  const int read_errno = errno;
  ::close(fd);
  if (read_fails) return quoted(f.shown_input) + ": " + std::strerror(read_errno);
  return "";
}

// 'starts_as_pdf()' - whether "%PDF-" stands in the first 1024 bytes of the
// file, where readers look for it.
bool starts_as_pdf(const std::string &path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  char head[1024];
  const ssize_t n = ::read(fd, head, sizeof head);
  ::close(fd);
  return n > 0 && std::string_view(head, static_cast<std::size_t>(n)).find("%PDF-") != std::string_view::npos;
}

// 'output_cause()' - why the output cannot be written: a folder in its
// place, or the system's reason for the call that failed, with what to do
// about it where that is clear.
std::string output_cause(const failure &f) {
  struct stat st;
  if (::stat(f.output.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return quoted(f.shown_output) + " is a folder; OUT names the file to write";
  const int e = f.sys_errno;
  if (e == 0) return "";
  const std::string reason = std::strerror(e);
  const bool opening = f.kind == error_kind::cannot_open_output;
  switch (e) {
    case ENOENT:
      if (opening) return "the folder " + quoted(quire::folder_of(f.shown_output)) + " does not exist";
      return reason;
    case EACCES:
    case EPERM:
      if (opening) return reason + "; check that the folder " + quoted(quire::folder_of(f.shown_output)) +
                          " can be written to";
      return reason + "; replacing a file needs the right to write its folder (and in a folder such as /tmp, "
                      "whose sticky bit is set, to own the file)";
    case ENOSPC:
      return reason + "; free space on the disk";
    case EDQUOT:
      return reason + "; free space within your quota";
    case EFBIG:
      return reason + "; the output exceeds this process's file-size limit (ulimit -f) or the file system's";
    default:
      return reason;
  }
}

}  // namespace

std::string failure_note(const failure &f) {
  switch (f.kind) {
    // The input cannot be read.
    case error_kind::cannot_stat:
    case error_kind::cannot_open:
    case error_kind::cannot_open_input:
    case error_kind::read_error:
    case error_kind::cannot_seek_input:
    case error_kind::cannot_size_input:
      return joined(input_cause(f), advice(f.kind, false));
    // The check read no header: a folder reads as no bytes at all.
    case error_kind::no_pdf_header:
    case error_kind::file_too_small:
      return input_cause(f);
    case error_kind::no_objects:
      return quoted(f.shown_input) + (starts_as_pdf(f.input) ? " starts as a PDF file but is too damaged to read"
                                                             : " is not a PDF file");
    case error_kind::cannot_open_output:
    case error_kind::cannot_write_output:
      return output_cause(f);
    default:
      return advice(f.kind, false);
  }
}

bool optimize_would_help(error_kind kind) {
  switch (kind) {
    case error_kind::no_object_header:
    case error_kind::no_linearization_dict:
    case error_kind::linearized_key_missing:
    case error_kind::linearized_version_invalid:
    case error_kind::l_key_missing:
    case error_kind::l_mismatch:
    case error_kind::h_key_missing:
    case error_kind::h_not_array:
    case error_kind::h_array_invalid:
    case error_kind::o_key_missing:
    case error_kind::o_value_invalid:
    case error_kind::e_key_missing:
    case error_kind::e_value_invalid:
    case error_kind::n_key_missing:
    case error_kind::n_value_invalid:
    case error_kind::t_key_missing:
    case error_kind::t_value_invalid:
      return true;
    default:  // not a PDF file, not readable, or a fault
      return false;
  }
}

}  // namespace quire_cli
