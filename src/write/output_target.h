// What an output path names, and so how it is written: through a descriptor
// the process holds, directly (a pipe, a device), or by a new file renamed
// over the old one (a regular file, or none yet).
#pragma once

#include <sys/stat.h>

#include <string>

namespace quire {

enum class target_kind {
  descriptor,  // /dev/stdout, /dev/fd/N, /proc/self/fd/N ...: written through fd
  direct,      // an existing file that is not a regular one: opened and written
  replace,     // an existing regular file: replaced by rename
  create,      // nothing there yet: created by rename
  refused,     // cannot be written: error says why
};

struct output_target {
  target_kind kind = target_kind::create;
  int fd = -1;        // descriptor: the process's descriptor
  std::string path;   // direct, replace, create: the path written, symbolic links followed
  struct stat st {};  // replace, direct: the file's status
  int error = 0;      // refused: the system's error number
};

// 'find_output_target()' - follows the symbolic links of the last component
// of output_path (40 at most, as the kernel does) to what is finally written.
// A link into a process's descriptor folder (/dev/stdout names
// /proc/self/fd/1) is a descriptor of this process, or for another process a
// file written directly, never a path to rename over. A dangling link gives
// the path it names, which is then created; a loop is refused with ELOOP.
output_target find_output_target(const char *output_path);

// 'descriptor_named()' - the descriptor of this process that path names
// without following any link (/dev/stdin, /dev/stdout, /dev/stderr,
// /dev/fd/N, /proc/self/fd/N, /proc/thread-self/fd/N, /proc/PID/fd/N with
// this process's PID, also through a folder that is a link to one of these),
// or -1.
int descriptor_named(const std::string &path);

// 'output_is_replaceable()' - false when output_path names something that is
// written directly or through a descriptor (a pipe, a device, a folder,
// /dev/stdout): nothing a rename could replace. A missing path or a loop of
// links counts as replaceable; writing it says what is wrong. Nothing is
// opened.
bool output_is_replaceable(const char *output_path);

// 'folder_of()' - the folder part of path: "." for a bare name, "/" at the top.
std::string folder_of(const std::string &path);

}  // namespace quire
