// Reading the values of a dictionary's entries: integers, references, names
// and arrays of integers (ISO 32000-1, 7.3), as the cross-reference data and
// the linearization structures use them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "lex/dict_entries.h"

namespace quire {

// A dictionary split into its top-level entries (split_dict_entries), whose
// positions count from t.
struct pdf_dict {
  const unsigned char *t = nullptr;
  std::int64_t len = 0;
  const std::vector<dict_entry> *entries = nullptr;
};

// 'dict_find()' - the last entry of d whose key is /key (#-escapes
// decoded), or null.
const dict_entry *dict_find(const pdf_dict &d, const char *key);

// 'value_int()' - whether the entry's value is an integer (an optional sign
// and digits, nothing else), written to *v.
bool value_int(const pdf_dict &d, const dict_entry &e, std::int64_t *v);

// 'value_ref()' - whether the value is a reference "NUM GEN R".
bool value_ref(const pdf_dict &d, const dict_entry &e, std::int64_t *num, std::int64_t *gen);

// 'value_name_is()' - whether the value is the name /name.
bool value_name_is(const pdf_dict &d, const dict_entry &e, const char *name);

// 'value_int_array()' - whether the value is an array of at most max
// integers and nothing else, written to out (cleared first).
bool value_int_array(const pdf_dict &d, const dict_entry &e, std::vector<std::int64_t> &out, std::size_t max);

// 'value_has_name()' - whether the value is the name /name, or an array
// that holds it.
bool value_has_name(const pdf_dict &d, const dict_entry &e, const char *name);

// 'read_integer()' - whether t[pos, end) is exactly one integer token.
bool read_integer(const unsigned char *t, std::int64_t pos, std::int64_t end, std::int64_t *v);

}  // namespace quire
