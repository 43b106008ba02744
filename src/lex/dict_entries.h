// A top-level splitter of a PDF dictionary into its keys and values.
#pragma once

#include <cstdint>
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
std::int64_t value_end(const unsigned char *text, std::int64_t len, std::int64_t pos);

// 'split_dict_entries()' - the top-level entries, in text order, of the
// dictionary that opens the text (after white-space and comments). Duplicate
// keys are each listed. Returns false, with entries empty, when the text holds
// no such dictionary or an entry cannot be read; what follows the dictionary's
// closing ">>" is not looked at.
bool split_dict_entries(const unsigned char *text, std::int64_t len,
                        std::vector<dict_entry> &entries);

// 'skip_ws_comments()' - position of the first byte at or after pos that is
// neither PDF white-space nor part of a comment (or len).
std::int64_t skip_ws_comments(const unsigned char *text, std::int64_t len, std::int64_t pos);

}  // namespace quire
