// The linearization parameter dictionary (ISO 32000-1, F.2, Table F.1) read
// in full from the file's first object.
#pragma once

#include <cstdint>

#include "check/check_fault.h"

namespace quire {

struct linearization_params {
  std::int64_t num = -1;    // its object number
  std::int64_t start = -1;  // the first digit of its header
  std::int64_t end = -1;    // just past its "endobj"
  std::int64_t length = -1;       // /L
  std::int64_t first_page = -1;   // /O
  std::int64_t first_end = -1;    // /E
  std::int64_t pages = -1;        // /N
  std::int64_t main_xref = -1;    // /T
  std::int64_t first_page_number = 0;  // /P, 0 when absent
  std::int64_t hint_offset = -1;  // /H: the primary hint stream
  std::int64_t hint_length = -1;
  std::int64_t overflow_offset = -1;  // /H: the overflow hint stream, when given
  std::int64_t overflow_length = -1;
};

// 'read_linearization_params()' - the dictionary of the first object of
// t[0, len), whose header the header check found within the first 1023
// bytes. Faults for entries of the wrong type; false when it cannot be read.
bool read_linearization_params(const unsigned char *t, std::int64_t len, linearization_params &p, fault_list &out);

// 'hint_to_file()' - the file offset of an offset h given in a hint table,
// which counts as if the hint streams were not there (F.4).
inline std::int64_t hint_to_file(const linearization_params &p, std::int64_t h) {
  if (p.hint_offset >= 0 && h >= p.hint_offset) h += p.hint_length;
  if (p.overflow_offset >= 0 && h >= p.overflow_offset) h += p.overflow_length;
  return h;
}

}  // namespace quire
