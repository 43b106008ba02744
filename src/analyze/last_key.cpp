// The backward search for the last occurrence of a key.
#include "analyze/last_key.h"

#include <cstring>

#include "search/keyword_finder.h"
#include "lex/char_class.h"

namespace quire {

// 'find_last_key()' - the last key that no letter or digit continues.
std::int64_t find_last_key(const unsigned char *data, std::int64_t len, const char *key) {
  const auto k = static_cast<std::int64_t>(std::strlen(key));
  for (std::int64_t last = len - k; last >= 0;) {
    const std::int64_t p = find_bytes_back(data, len, 0, last, key, k);
    if (p < 0) return -1;
    if (p + k == len || !is_word_char(data[p + k])) return p;
    last = p - 1;
  }
  return -1;
}

}  // namespace quire
