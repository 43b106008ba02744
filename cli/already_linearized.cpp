#include "already_linearized.h"

#include "quire.h"

namespace quire_cli {

bool already_linearized(const std::string &path) { return quire_check(path.c_str()) == 1; }

}  // namespace quire_cli
