// A forward whole-word keyword search over the whole input that remembers its
// last answer, so that a series of searches from rising start positions reads
// each byte of the input about once instead of once per search.
#pragma once

#include <cstdint>

namespace quire {

struct keyword_finder {
  const unsigned char *data = nullptr;
  std::int64_t n = 0;           // length of data
  const char *kw = nullptr;     // the keyword, NUL-terminated, at least one byte
  bool any_byte_before = false; // accept the keyword whatever byte precedes it
  std::int64_t from = -1;       // start of the remembered search, -1 for none
  std::int64_t found = -1;      // its answer
};

// 'make_keyword_finder()' - a finder for kw over data[0, n).
keyword_finder make_keyword_finder(const unsigned char *data, std::int64_t n, const char *kw,
                                   bool any_byte_before = false);

// 'next_keyword()' - the first position at or after start (0 when negative)
// where the keyword stands, or -1. It stands where its bytes are, followed by
// the end of the data or a byte that is not a letter or digit, and (unless
// any_byte_before) preceded by the start of the data or such a byte: the rule
// of find_kw over the whole data.
std::int64_t next_keyword(keyword_finder &f, std::int64_t start);

// 'find_bytes()' - first position p in [from, to] at which the len bytes of
// needle stand (p + len may reach past to, up to n), or -1.
std::int64_t find_bytes(const unsigned char *data, std::int64_t n, std::int64_t from,
                        std::int64_t to, const char *needle, std::int64_t len);

// 'find_either()' - first position p in [from, to] at which needle a (alen
// bytes) or needle b (blen bytes) stands, each within n; *which is 0 for a,
// 1 for b. -1 when neither does. One reading of the range for both.
std::int64_t find_either(const unsigned char *data, std::int64_t n, std::int64_t from,
                         std::int64_t to, const char *a, std::int64_t alen, const char *b,
                         std::int64_t blen, int *which);

// 'find_bytes_back()' - last position p in [from, to] at which the len bytes
// of needle stand (p + len may reach past to, up to n), or -1.
std::int64_t find_bytes_back(const unsigned char *data, std::int64_t n, std::int64_t from,
                             std::int64_t to, const char *needle, std::int64_t len);

}  // namespace quire
