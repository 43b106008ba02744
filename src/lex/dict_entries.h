// The value grammar of PDF objects (ISO 32000-1, 7.3): where a value ends,
// and the top-level entries of a dictionary, its keys and values.
//
// Stricter than the scanners of scan.h and reference.h, which step over
// whatever they meet: a text that is not well-formed is refused here, so
// that a caller copies or cuts entries only where it can read all of them.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

namespace quire {

// One entry of a dictionary: the key with its "/", and the value from its
// first byte to its last, both as positions in the text that was split.
struct dict_entry {
  std::int64_t key_pos = 0;
  std::int64_t key_len = 0;
  std::int64_t value_pos = 0;
  std::int64_t value_len = 0;
};

// 'value_end()' - position just past the PDF value that starts at pos: a
// name, a number, a reference "n g R", a literal or hex string, an array or a
// dictionary (nested to at most 100 levels), true, false or null. -1 when no
// value starts at pos or the value does not end inside the text.
// Read in one loop, without recursion.
std::int64_t value_end(const unsigned char *text, std::int64_t len, std::int64_t pos);

// 'value_end_nested()' - value_end as split_dict_entries reads a value: by
// recursive descent, one call per nested value. The same result, always.
std::int64_t value_end_nested(const unsigned char *text, std::int64_t len, std::int64_t pos);

// 'split_dict_entries()' - the top-level entries, in text order, of the
// dictionary that opens the text (after white-space and comments). Duplicate
// keys are each listed. Returns false, with entries empty, when the text holds
// no such dictionary or an entry cannot be read; what follows the dictionary's
// closing ">>" is not looked at.
bool split_dict_entries(const unsigned char *text, std::int64_t len,
                        std::vector<dict_entry> &entries);

// 'key_is()' - whether the entry's key, as written in text, is key (given
// with its "/"). Keys are compared as written, # escapes undecoded.
inline bool key_is(const unsigned char *text, const dict_entry &e, const char *key) {
  const std::size_t n = std::strlen(key);
  return static_cast<std::size_t>(e.key_len) == n && std::memcmp(text + e.key_pos, key, n) == 0;
}

// 'value_is()' - whether the entry's value, as written in text, is value.
inline bool value_is(const unsigned char *text, const dict_entry &e, const char *value) {
  const std::size_t n = std::strlen(value);
  return static_cast<std::size_t>(e.value_len) == n &&
         std::memcmp(text + e.value_pos, value, n) == 0;
}

}  // namespace quire
