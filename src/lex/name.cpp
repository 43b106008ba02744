// Searches for a key name, written with its slash, in raw PDF bytes.
//
// A key matches when "/" and the name's bytes stand in the range and the byte
// after them (if any lies in the range) does not continue a name: /L is not
// found inside /Length or /L_x, but it is in "/L 5", "/L[" and "/L.".
#include <cstring>

#include "lex/byte_skip.h"
#include "lex/char_class.h"
#include "lex/scan.h"
#include "lex/string_end.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'key_at()' - whether the key /name (name of length len) stands at a, with
// a + len + 1 <= limit and the byte at a already known to be "/".
bool key_at(const unsigned char *data, std::int64_t a, std::int64_t limit, const char *name,
            std::int64_t len) {
  if (std::memcmp(data + a + 1, name, static_cast<std::size_t>(len)) != 0) return false;
  // A key that ends exactly at the limit needs no look at the byte after it.
  std::int64_t after = a + len + 1;
  return after == limit || !continues_name(data[after]);
}

}  // namespace

// 'find_name()' - the "/" of the first occurrence of /name in the range, or -1.
std::int64_t find_name(const unsigned char *data, std::int64_t n, std::int64_t start,
                       std::int64_t end, const char *name) {
  std::int64_t len = static_cast<std::int64_t>(std::strlen(name));
  std::int64_t limit = end < n ? end : n;
  std::int64_t a = start < 0 ? 0 : start;
  const std::int64_t last = limit - len - 1;  // last place where the whole key fits

  // Candidates are the slashes of the range.
  while (a <= last) {
    const void *hit = std::memchr(data + a, '/', static_cast<std::size_t>(last - a + 1));
    if (!hit) return -1;
    a = static_cast<const unsigned char *>(hit) - data;
    if (key_at(data, a, limit, name, len)) return a;
    ++a;
  }
  return -1;
}

// 'find_names_top()' - for each name, the "/" of its first /name at
// dictionary depth 0 or 1, in one walk.
//
// The text is walked byte by byte with a depth counter that starts at 0.
// "<<" opens and ">>" closes a dictionary (never below depth 0); literal
// strings (with nested parentheses and backslash escapes), hex strings and
// comments are skipped whole, so that nothing inside them is taken for a key.
// Arrays are not tracked. Anything left open up to the limit ends the search.
void find_names_top(const unsigned char *data, std::int64_t n, std::int64_t start, std::int64_t end,
                    const char *const *names, int count, std::int64_t *found) {
  constexpr int most = 8;
  std::int64_t lens[most];
  int open = 0;  // names not found yet
  for (int k = 0; k < count; ++k) {
    found[k] = -1;
    if (k < most) {
      lens[k] = static_cast<std::int64_t>(std::strlen(names[k]));
      ++open;
    }
  }
  std::int64_t limit = end < n ? end : n;
  std::int64_t i = start < 0 ? 0 : start;
  if (limit <= i || open == 0) return;

  int depth = 0;
  while (i < limit) {
    i = skip_to_stop<stop_class::key_walk>(data, i, limit);
    if (i >= limit) return;
    switch (data[i]) {
      case '%': {
        // Comment: up to the next CR or LF, which is then scanned as usual.
        i = comment_end(data, limit, i);
        if (i >= limit) return;
        break;
      }
      case '(': {
        i = literal_string_end(data, limit, i);
        if (i < 0) return;
        break;
      }
      case '<': {
        if (i + 1 >= limit) return;
        if (data[i + 1] == '<') {
          ++depth;
          i += 2;
          break;
        }
        i = hex_string_read_end(data, limit, i);
        break;
      }
      case '>': {
        if (i + 1 < limit && data[i + 1] == '>') {
          if (depth > 0) --depth;
          i += 2;
        } else {
          ++i;
        }
        break;
      }
      case '/': {
        if (depth <= 1) {
          for (int k = 0; k < count && k < most; ++k) {
            const std::int64_t len = lens[k];
            if (found[k] < 0 && i + len + 1 <= limit && (len == 0 || data[i + 1] == names[k][0]) &&
                key_at(data, i, limit, names[k], len)) {
              found[k] = i;
              if (--open == 0) return;
            }
          }
        }
        ++i;
        break;
      }
      default:
        ++i;
        break;
    }
  }
}

// 'find_name_top()' - the "/" of the first /name at dictionary depth 0 or 1.
std::int64_t find_name_top(const unsigned char *data, std::int64_t n, std::int64_t start,
                           std::int64_t end, const char *name) {
  std::int64_t found = -1;
  find_names_top(data, n, start, end, &name, 1, &found);
  return found;
}

}  // namespace quire
