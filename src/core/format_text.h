// printf-style formatting into a std::string, for texts built beside the
// error text (faults of the complete check, the cross-reference reader's
// findings).
#pragma once

#include <string>

namespace quire {

// 'format_text()' - the formatted text, cut after 511 bytes.
std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quire
