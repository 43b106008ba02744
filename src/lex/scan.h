// The scanners of raw PDF bytes: keywords, key names, integers, object headers.
//
// Every scanner reads a byte array of a given length, never at or beyond that
// length nor before index 0, and never allocates. Positions are signed 64-bit;
// -1 means nothing found (and also no valid number where an integer is read).
#pragma once

#include <cstdint>

namespace quire {

// 'kw_at()' - 1 if kw stands at pos as a whole word (no letter or digit
// directly before or after it), else 0. A negative pos gives 0.
int kw_at(const unsigned char *data, std::int64_t pos, std::int64_t n, const char *kw);

// 'find_kw()' - first whole-word occurrence of kw at or after start (0 when
// start is negative) that ends at or before n, or -1.
std::int64_t find_kw(const unsigned char *data, std::int64_t n, std::int64_t start,
                     const char *kw);

// 'find_name()' - position of the "/" of the first occurrence of the key /name
// in [start, min(end, n)), at any depth, strings and comments included; the
// byte after the name must not continue a name. -1 if none.
std::int64_t find_name(const unsigned char *data, std::int64_t n, std::int64_t start,
                       std::int64_t end, const char *name);

// 'find_name_top()' - as find_name, but only at dictionary depth 0 or 1, and
// skipping literal strings, hex strings and comments. The depth counts from 0
// at start on every call.
std::int64_t find_name_top(const unsigned char *data, std::int64_t n, std::int64_t start,
                           std::int64_t end, const char *name);

// 'find_names_top()' - find_name_top for each of count names (at most 8; the
// rest give -1) in one walk: found[k] is the answer for names[k].
void find_names_top(const unsigned char *data, std::int64_t n, std::int64_t start, std::int64_t end,
                    const char *const *names, int count, std::int64_t *found);

// 'parse_int_at()' - read an integer at *pos after PDF white-space, with an
// optional "-". On success *pos moves past the digits. -1 and *pos unchanged
// when there is no number, or when its value leaves the signed 64-bit range.
std::int64_t parse_int_at(const unsigned char *data, std::int64_t len, std::int64_t *pos);

// 'dict_int()' - the integer after the first occurrence of /key in the text, or -1.
std::int64_t dict_int(const unsigned char *data, std::int64_t n, const char *key);

// 'parse_obj_head()' - read "NUM GEN" backwards from the position of "obj".
// Returns the position of the first digit of NUM, or -1 (also when either
// number leaves the signed 64-bit range); *num and *gen are written only on
// success.
std::int64_t parse_obj_head(const unsigned char *data, std::int64_t pos, std::int64_t *num,
                            std::int64_t *gen);

}  // namespace quire
