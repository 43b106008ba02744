// The value of one key of a dictionary, read at the dictionary's top level:
// a key inside a nested dictionary, a string or a comment is not the key.
#pragma once

#include <cstdint>

namespace quire {

// Where a key's value stands: [from, to). When the key is found but no
// value can be read after it, from is where it should begin and to is -1.
struct key_value {
  bool found = false;
  std::int64_t from = -1;
  std::int64_t to = -1;
};

// 'top_level_value()' - the value of the key (given without its "/") in the
// dictionary that opens text[0, len). A well-formed dictionary is read with
// the value grammar, so that only keys count, never values that are names;
// one that is not (cut short, or holding what no grammar reads) is searched
// leniently, for the first name at its top level that is the key, strings
// and comments skipped. Names are compared as written: a caller that must
// find /Encr#79pt as /Encrypt gives the decode_names text.
key_value top_level_value(const unsigned char *text, std::int64_t len, const char *key);

}  // namespace quire
