/*
 * Runs the full linearization check in its non-strict form and returns the verdict.
 */
#include "already_linearized.h"

#include "check/full_check.h"

namespace quire_cli {

bool already_linearized(const std::string &path, const std::string *password) {
  return quire::check_file_full(path.c_str(), password).passes(false);
}

}  // namespace quire_cli
