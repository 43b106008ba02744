// Writing the finished file: every piece in file order, in one pass.
#pragma once

#include "write/file_layout.h"
#include "write/output_plan.h"

namespace quire {

// 'write_output()' - write the linearized file to output_path.
//
// What output_path names decides how (output_target.h): a descriptor of the
// process (/dev/stdout, /dev/fd/N, ...) is written through that descriptor,
// at its offset and in its mode (appending when it appends), and left open;
// an existing file that is not a regular one (a pipe, a device) is written
// directly. A regular file, new or existing, is replaced as a whole
// (replace_file.h): the bytes go into a temporary file in the same folder,
// which is renamed over it once every write and the close have succeeded, so
// that on failure output_path is left as it was. A new file gets
// new_file_mode (its permission bits: the input's) less the umask; an
// existing one keeps its mode, owner, group and extended attributes as far
// as the process may set them. A symbolic link stays a link and its target
// is replaced; a loop of links is refused. False, with "cannot open '%s' for
// writing", "cannot open '%s' for writing: %s" (the system's reason, for a
// loop) or "cannot write '%s'" (output_path) set, on failure. With sync, the
// file is flushed to the disk before its rename, and its folder after. The
// account of output_hooks.h says what was written and kept.
bool write_output(const char *output_path, const output_plan &plan, const file_layout &lay,
                  unsigned new_file_mode = 0666, bool sync = false);

}  // namespace quire
