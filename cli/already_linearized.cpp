#include "already_linearized.h"

#include "check/full_check.h"

namespace quire_cli {

bool already_linearized(const std::string &path) {
  const quire::full_check_result r = quire::check_file_full(path.c_str());
  return r.linearized && r.count(quire::fault_grade::error) == 0;
}

}  // namespace quire_cli
