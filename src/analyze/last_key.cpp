// The backward search for the last occurrence of a key.
#include "analyze/last_key.h"

#include <cstring>

#include "search/keyword_finder.h"
#include "lex/char_class.h"

namespace quire {

// 'find_last_key()' - the last key that no letter or digit continues.
std::int64_t find_last_key(const unsigned char *data, std::int64_t len, const char *key) {
  const auto k = static_cast<std::int64_t>(std::strlen(key));
  // The highest start at which the key still fits; a key longer than the data makes it negative
  // and the loop is skipped.
  for (std::int64_t last = len - k; last >= 0;) {
    const std::int64_t p = find_bytes_back(data, len, 0, last, key, k);
    if (p < 0) return -1;
    if (p + k == len || !is_word_char(data[p + k])) return p;
    last = p - 1;
  }
  return -1;
}

// Walks back over the hits of the shared beginning and tries every key still open at each one, so
// the first hit a key passes is its last occurrence.
void find_last_keys(const unsigned char *data, std::int64_t len, const char *const *keys, int count,
                    std::int64_t *found) {
  if (count <= 0) return;
  // The prefix all keys share.
  std::int64_t common = static_cast<std::int64_t>(std::strlen(keys[0]));
  for (int k = 0; k < count; ++k) {
    found[k] = -1;
    // For "/Root" and "/Info" common shrinks from 5 to 1, the slash alone.
    std::int64_t i = 0;
    while (i < common && keys[k][i] && keys[k][i] == keys[0][i]) ++i;
    common = i;
  }
  // Without a shared beginning there are no common hits to walk, so each key gets its own search.
  if (!data || common == 0) {
    for (int k = 0; k < count; ++k) found[k] = data ? find_last_key(data, len, keys[k]) : -1;
    return;
  }
  int open = count;
  for (std::int64_t last = len - common; last >= 0 && open > 0;) {
    const std::int64_t p = find_bytes_back(data, len, 0, last, keys[0], common);
    if (p < 0) return;
    for (int k = 0; k < count; ++k) {
      if (found[k] >= 0) continue;
      const auto n = static_cast<std::int64_t>(std::strlen(keys[k]));
      // The length test must come first: it keeps memcmp inside the data.
      if (p + n > len || std::memcmp(data + p, keys[k], static_cast<std::size_t>(n)) != 0) continue;
      if (p + n < len && is_word_char(data[p + n])) continue;
      found[k] = p;
      --open;
    }
    last = p - 1;
  }
}

}  // namespace quire
