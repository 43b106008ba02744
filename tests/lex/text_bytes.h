// Views of a test's std::string as the byte array and length the scanners take.
#pragma once

#include <cstdint>
#include <string>

namespace quire_test {

inline const unsigned char *bytes(const std::string &s) {
  return reinterpret_cast<const unsigned char *>(s.data());
}

inline std::int64_t len(const std::string &s) { return static_cast<std::int64_t>(s.size()); }

}  // namespace quire_test
