// Writing the finished file: every piece in file order, in one pass.
#pragma once

#include "write/file_layout.h"
#include "write/output_plan.h"

namespace quire {

// 'write_output()' - write the linearized file to output_path.
//
// A regular file (new or existing) is replaced as a whole: the bytes go into
// a temporary file in the same directory, which is renamed over it once every
// write and the close have succeeded, so that on failure output_path is left
// as it was. A new file gets the mode 0666 less the umask; an existing one
// keeps its mode. A symbolic link stays a link and its target is replaced.
// A path that exists and is not a regular file (a pipe, a device) is written
// directly. False, with "cannot open '%s' for writing" or "cannot write
// '%s'" (output_path) set, on failure.
bool write_output(const char *output_path, const output_plan &plan, const file_layout &lay);

}  // namespace quire
