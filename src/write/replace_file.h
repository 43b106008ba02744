// Replacing a regular file, or creating one, through a temporary file
// written beside it and renamed over it once complete: a failed run leaves
// the old file as it was.
#pragma once

#include <sys/uio.h>

#include <vector>

#include "write/output_target.h"

namespace quire {

// 'replace_file()' - write the pieces to a new file beside target.path and
// rename it over that path. A new file gets new_file_mode (permission bits
// only) less the umask. A replaced file's mode is kept, and its owner, its
// group and its extended attributes as far as the process may set them;
// what was not kept goes into the output account (output_hooks.h). The
// temporary file is published for the host's signal handler while it
// exists. With sync, the file is flushed to the disk before the rename and
// its folder after. False, with "cannot open '%s' for writing" or "cannot
// write '%s'" (output_path) set, on failure; the temporary file is then
// removed.
bool replace_file(const char *output_path, const output_target &target, unsigned new_file_mode, bool sync,
                  const std::vector<iovec> &pieces);

}  // namespace quire
