// The line the quire command adds under a library's message after a failure:
// the real cause, as the system tells it (no such file, permission denied,
// a folder, no space left, a file-size limit), and what to do where there is
// something to do.
#pragma once

#include <string>

#include "core/error_kind.h"

namespace quire_cli {

// What the note is about: the paths as handed to the library, the names to
// show for them (as the user wrote them), the kind of the message and errno
// as it was when the library set the message.
struct failure {
  std::string input, output;        // the paths the library was given
  std::string shown_input, shown_output;
  quire::error_kind kind = quire::error_kind::none;
  int sys_errno = 0;
};

// 'failure_note()' - the note, without the "quire: " in front, or "" when
// the message says all there is. It looks at the files again (stat, open, a
// read of the first bytes), so it is made right after the failure, in the
// process that had it. For example "'a.pdf': No such file or directory",
// "'out' is a folder; OUT names the file to write",
// "File too large; the output exceeds this process's file-size limit (ulimit -f)".
std::string failure_note(const failure &f);

// 'optimize_would_help()' - whether 'quire optimize' is the answer to a check's
// failure of this kind: the file is a PDF file, only not linearized.
bool optimize_would_help(quire::error_kind kind);

}  // namespace quire_cli
