// Keys written twice in one dictionary (ISO 32000-1, 7.3.7 allows each key
// once): readers differ on which value counts.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_fault.h"
#include "lex/dict_entries.h"

namespace quire {

// 'note_duplicate_keys()' - a deviation for each key of the dictionary
// text t (split into entries) that stands more than once, names compared
// decoded. what names the dictionary, with "%ld" for what_num ("object
// %ld", "the trailer at offset %ld"); it is formatted only for a finding.
void note_duplicate_keys(const unsigned char *t, const std::vector<dict_entry> &entries, const char *what,
                         std::int64_t what_num, std::int64_t object, std::int64_t offset, fault_list &out);

}  // namespace quire
