// Where the strings of a PDF text stand (ISO 32000-1, 7.3.4): the literal
// strings "(...)" and hex strings "<...>" outside comments, in text order.
// Encryption applies to strings alone (7.6.2), so these are the spans that
// decrypting and encrypting an object's text replace.
#pragma once

#include <cstdint>
#include <vector>

namespace quire {

struct string_token {
  std::int64_t begin = 0;  // the "(" or "<"
  std::int64_t end = 0;    // just past the ")" or ">"
};

// 'find_string_tokens()' - every string of t[0, len) into out (replaced). A
// string that is not closed below len ends the walk, and is not listed.
void find_string_tokens(const unsigned char *t, std::int64_t len, std::vector<string_token> &out);

// 'string_token_bytes()' - the bytes the string s of t stands for (escapes
// and hex digits decoded, an end of line within a literal string read as
// LF), into out (replaced).
void string_token_bytes(const unsigned char *t, const string_token &s, std::vector<unsigned char> &out);

// 'append_literal_string()' - bytes[0, n) as a literal string whose every
// byte reads back as itself: printable bytes as they are, "(", ")" and "\"
// escaped, every other byte as three octal digits.
void append_literal_string(std::vector<unsigned char> &out, const unsigned char *bytes, std::size_t n);

}  // namespace quire
