/*
 * Takes the full check's non-strict verdict, so deviations alone still pass.
 */
#include "already_linearized.h"

#include "check/full_check.h"

namespace quire_cli {

bool already_linearized(const std::string &path) {
  return quire::check_file_full(path.c_str()).passes(false);
}

}  // namespace quire_cli
