// How the quire command shows names (paths, and messages that hold them):
// on a terminal with control characters escaped, and in JSON so that every
// name can be recovered byte for byte.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quire_cli {

// 'utf8_length()' - the length of the well-formed UTF-8 sequence at the start
// of s, or 0 when s does not start with one (s not empty).
std::size_t utf8_length(std::string_view s);

// 'is_utf8()' - true when the whole text is well-formed UTF-8.
bool is_utf8(std::string_view text);

// 'terminal_text()' - the text with every byte a terminal could take as a
// control written as an escape: a backslash as "\\", line feed, carriage
// return and tab as "\n", "\r", "\t", any other control character (C0, DEL,
// C1) and any byte that is not UTF-8 as "\xHH". Other text is unchanged.
std::string terminal_text(std::string_view text);

// 'base64()' - the bytes in base64 (RFC 4648, with padding).
std::string base64(std::string_view bytes);

}  // namespace quire_cli
