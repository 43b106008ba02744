// Whether a file is already linearized, for 'quire optimize --in-place
// --skip-linearized': a file that passes is left as it is.
#pragma once

#include <string>

namespace quire_cli {

// 'already_linearized()' - the file passes the complete linearization check
// with no error: its linearization dictionary, cross-reference sections,
// hint tables and parts agree with where its objects stand. A file whose
// hints went stale (an update appended and /L rewritten, a damaged hint
// stream) is linearized again; deviations that viewers tolerate (counting
// differences in the hint tables) do not make a file be rewritten.
bool already_linearized(const std::string &path, const std::string *password = nullptr);

}  // namespace quire_cli
