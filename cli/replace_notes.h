// What the quire command says about an output file that it replaced but
// could not keep as it was: the owner, the group, extended attributes,
// other hard links (which keep the old content), and with --sync a folder
// that could not be synced.
#pragma once

#include <string>

#include "write/output_hooks.h"

namespace quire_cli {

// 'replace_notes()' - one line about output (as the user named it), without
// the "quire: " in front, or "" when there is nothing to say; for example
// "'a.pdf': the new file could not keep the owner uid 0 (it has 1000); 1
// other hard link still names the old content".
std::string replace_notes(const std::string &output, const quire::output_account &account);

}  // namespace quire_cli
