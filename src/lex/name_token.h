// Name objects (ISO 32000-1, 7.3.5): a "/" and the run of regular characters
// after it, in which "#" and two hex digits stand for one byte.
//
// A name written with # escapes (/Typ#65) is the same name as its decoded
// form (/Type): name_is compares names so. The key searches of scan.h
// compare names as they are written.
#pragma once

#include <cstdint>
#include <string>

#include "lex/char_class.h"
#include "lex/token.h"

namespace quire {

// 'name_end()' - the position just past the name whose "/" is at pos. The
// name may be empty ("/" alone is a valid name).
inline std::int64_t name_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  return regular_run_end(t, len, pos + 1);
}

// 'decode_name()' - the bytes of the name written at [from, to), without its
// "/" (from is the first byte after it), with every "#" that two hex digits
// follow replaced by the byte they give. A "#" without two hex digits after
// it stays as it is. The result may hold any byte, NUL included.
std::string decode_name(const unsigned char *t, std::int64_t from, std::int64_t to);

// 'name_is()' - whether the name written at [from, to) (after its "/") is
// name once decoded as decode_name decodes it: /Typ#65 is "Type".
bool name_is(const unsigned char *t, std::int64_t from, std::int64_t to, const char *name);

}  // namespace quire
