/*
 * Walks a dictionary's bytes once, jumping between the bytes that matter and tracking only the
 * nesting of "<<" and ">>". Comments and strings are stepped over whole, so brackets, names or
 * digits inside them count for nothing. Key positions and references gather along the way, and the
 * scan ends at the ">>" that brings the depth back to zero.
 */
#include "check/dict_scan.h"

#include <cstring>

#include "lex/byte_skip.h"
#include "lex/char_class.h"
#include "lex/name_token.h"
#include "lex/reference.h"
#include "lex/string_end.h"
#include "lex/token.h"
#include "lex/white_space.h"

namespace quire {

dict_scan scan_dictionary(const unsigned char *t, std::int64_t len, std::int64_t pos, const char *const *keys,
                          int count, unsigned skip, std::vector<std::int64_t> *refs) {
  dict_scan s;
  std::size_t key_len[dict_scan_keys];
  // Keeps key_len and s.key within their arrays; keys past the eighth are not looked for.
  if (count > dict_scan_keys) count = dict_scan_keys;
  for (int k = 0; k < count; ++k) key_len[k] = std::strlen(keys[k]);
  int depth = 0;
  std::int64_t skip_value_at = -1;  // where the value of a key in skip begins
  std::int64_t i = pos;
  while (i < len) {
    // Comments, strings, brackets, names and digits are what the scan stops at.
    i = skip_to_stop<stop_class::dict_scan>(t, i, len);
    if (i >= len) break;
    const unsigned char c = t[i];
    if (c == '%') {
      i = comment_end(t, len, i);
    } else if (c == '(') {
      i = literal_string_end(t, len, i);
      // An unclosed string leaves end at -1, but keys and references already found stay in the
      // results.
      if (i < 0) return s;
    } else if (c == '<') {
      if (i + 1 < len && t[i + 1] == '<') {
        ++depth;
        i += 2;
      } else {
        i = hex_string_end(t, len, i);
        if (i < 0) return s;
      }
    } else if (c == '>') {
      if (i + 1 < len && t[i + 1] == '>') {
        i += 2;
        // In "<< /A << >> >>" the depth runs 1, 2, 1, 0, so the inner ">>" does not end the scan.
        if (--depth == 0) {
          s.end = i;
          return s;
        }
      } else {
        ++i;
      }
    } else if (c == '/') {
      const std::int64_t end = regular_run_end(t, len, i + 1);
      if (depth == 1) {
        const auto n = static_cast<std::size_t>(end - i - 1);
        // A name with a "#" is compared decoded (/Ty#70e is /Type).
        bool escaped = false;
        for (std::int64_t k = i + 1; k < end && !escaped; ++k) escaped = t[k] == '#';
        for (int k = 0; k < count; ++k) {
          // The first occurrence of a key is kept; a later one does not move it.
          if (s.key[k] >= 0) continue;
          if (escaped ? !name_is(t, i + 1, end, keys[k])
                      : key_len[k] != n || (n > 0 && t[i + 1] != static_cast<unsigned char>(keys[k][0])) ||
                            std::memcmp(t + i + 1, keys[k], n) != 0)
            continue;
          s.key[k] = i;
          if (skip & (1u << k)) skip_value_at = skip_ws_comments(t, len, end);
          break;
        }
      }
      i = end;
    } else {
      if (!refs) {
        i = digits_end(t, len, i);
        continue;
      }
      const reference_scan r = read_reference(t, len, i);
      // The skipped value is recognised by its position, so skip_value_at must already be past
      // white-space and comments.
      if (r.found && r.num > 0 && r.at != skip_value_at) refs->push_back(r.num);
      i = r.next;
    }
  }
  return s;
}

}  // namespace quire
