// Finding a key's value, strictly where the dictionary is well-formed and
// leniently where it is not.
#include "lex/top_level_value.h"

#include <cstring>
#include <vector>

#include "lex/dict_entries.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

key_value top_level_value(const unsigned char *text, std::int64_t len, const char *key) {
  key_value kv;
  const std::int64_t key_len = static_cast<std::int64_t>(std::strlen(key));

  // Strictly: the entries of the dictionary, each key compared whole.
  std::vector<dict_entry> entries;
  if (split_dict_entries(text, len, entries)) {
    for (const dict_entry &e : entries) {
      if (e.key_len != key_len + 1 || std::memcmp(text + e.key_pos + 1, key, static_cast<std::size_t>(key_len)) != 0)
        continue;
      kv.found = true;
      kv.from = e.value_pos;
      kv.to = e.value_pos + e.value_len;
      return kv;
    }
    return kv;
  }

  // Leniently: the first such name at the top level, and what follows it.
  const std::int64_t k = find_name_top(text, len, 0, len, key);
  if (k < 0) return kv;
  kv.found = true;
  kv.from = skip_ws_comments(text, len, k + 1 + key_len);
  kv.to = value_end(text, len, kv.from);
  return kv;
}

}  // namespace quire
