// Whether a file is already linearized, for 'quire optimize --in-place
// --skip-linearized': a file that passes is left as it is.
#pragma once

#include <string>

namespace quire_cli {

// 'already_linearized()' - the file passes the linearization check. Today
// that is the header check of quire_check() (the linearization dictionary,
// with /L equal to the file's size); when the complete check of the file's
// structure and hint tables is in the library, this is where it takes over,
// so that a file with stale hint tables is linearized again.
bool already_linearized(const std::string &path);

}  // namespace quire_cli
