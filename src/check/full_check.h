// The complete check of a linearized file: every structure a viewer follows
// to show the first page early and to fetch later pages by their hints
// (ISO 32000-1, Annex F), read from the file as it stands and held against
// where its objects really are.
#pragma once

#include <string>
#include <vector>

#include "check/check_fault.h"

namespace quire {

struct full_check_result {
  bool linearized = false;  // the header check (quire_check) passed
  std::string message;      // its message when it did not
  std::vector<check_fault> faults;

  int count(fault_grade g) const {
    int n = 0;
    for (const check_fault &f : faults) n += f.grade == g;
    return n;
  }

  // 'passes()' - linearized with no error, and with no deviation either
  // when strict.
  bool passes(bool strict) const {
    return linearized && count(fault_grade::error) == 0 && !(strict && count(fault_grade::deviation) > 0);
  }
};

// 'check_file_full()' - the header check of quire_check, then, for a file
// that passes it, the structural check. Leaves the error text as quire_check
// does; never throws.
full_check_result check_file_full(const char *input_path, const std::string *password = nullptr);

// 'check_bytes_full()' - the structural check of the linearized file
// t[0, len) (the header check already passed), its findings added to out.
// An encrypted file is read with the password given (null: the empty user
// password); one that cannot be decrypted gets one finding that says so.
// Throws std::bad_alloc when the heap runs out.
void check_bytes_full(const unsigned char *t, std::int64_t len, std::vector<check_fault> &out,
                      const std::string *password = nullptr);

}  // namespace quire
