// Whole-word keyword tests and searches over raw PDF bytes.
//
// A keyword such as "obj" or "endstream" stands as a word when no letter or
// digit touches it on either side. Delimiters, white-space and every other
// byte (an underscore, "<", "/", bytes above 0x7F) leave it standing.
#include <cstring>

#include "lex/char_class.h"
#include "lex/scan.h"

namespace quire {

namespace {

// 'word_at()' - the boundary rules of a keyword of length len that is already
// known to lie at pos, with pos + len <= n.
bool word_at(const unsigned char *data, std::int64_t pos, std::int64_t n, std::int64_t len) {
  // The byte before is read even when the caller's range starts at pos.
  if (pos > 0 && is_word_char(data[pos - 1])) return false;
  // No byte after the keyword: nothing can join it.
  if (pos + len == n) return true;
  return !is_word_char(data[pos + len]);
}

}  // namespace

// 'kw_at()' - 1 if kw stands at pos as a whole word, else 0.
int kw_at(const unsigned char *data, std::int64_t pos, std::int64_t n, const char *kw) {
  if (pos < 0) return 0;
  std::int64_t len = static_cast<std::int64_t>(std::strlen(kw));
  if (pos > n - len) return 0;
  if (std::memcmp(data + pos, kw, static_cast<std::size_t>(len)) != 0) return 0;
  return word_at(data, pos, n, len) ? 1 : 0;
}

// 'find_kw()' - first whole-word occurrence of kw at or after start, or -1.
std::int64_t find_kw(const unsigned char *data, std::int64_t n, std::int64_t start,
                     const char *kw) {
  std::int64_t len = static_cast<std::int64_t>(std::strlen(kw));
  std::int64_t i = start < 0 ? 0 : start;
  if (len == 0) {
    for (; i <= n; ++i)
      if (word_at(data, i, n, 0)) return i;
    return -1;
  }

  // Candidates are the places of the keyword's first byte; the last possible
  // one is n - len, so that the whole keyword lies below n.
  const unsigned char first = static_cast<unsigned char>(kw[0]);
  const std::int64_t last = n - len;
  while (i <= last) {
    const void *hit = std::memchr(data + i, first, static_cast<std::size_t>(last - i + 1));
    if (!hit) return -1;
    i = static_cast<const unsigned char *>(hit) - data;
    if (std::memcmp(data + i + 1, kw + 1, static_cast<std::size_t>(len - 1)) == 0 &&
        word_at(data, i, n, len))
      return i;
    ++i;
  }
  return -1;
}

}  // namespace quire
