// Reading a message back: whether a text is what a format gives, and the
// kind whose format gives it. For callers that hold only the text (the
// command linked against the shared library, the fuzz targets' judgement).
#pragma once

#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/error_kind.h"

namespace quire {

// 'matches_format()' - the message is what the format gives for some
// arguments: "%s" stands for any text, "%d", "%ld" and "%zu" for a decimal
// number, "%%" for one percent sign.
inline bool matches_format(std::string_view msg, std::string_view fmt) {
  while (!fmt.empty()) {
    if (fmt[0] != '%') {
      if (msg.empty() || msg[0] != fmt[0]) return false;
      msg.remove_prefix(1);
      fmt.remove_prefix(1);
      continue;
    }
    fmt.remove_prefix(1);
    if (!fmt.empty() && fmt[0] == '%') {
      if (msg.empty() || msg[0] != '%') return false;
      msg.remove_prefix(1);
      fmt.remove_prefix(1);
    } else if (!fmt.empty() && fmt[0] == 's') {
      fmt.remove_prefix(1);
      for (std::size_t k = 0; k <= msg.size(); ++k)
        if (matches_format(msg.substr(k), fmt)) return true;
      return false;
    } else {
      for (std::string_view conv : {"ld", "zu", "d"}) {
        if (fmt.substr(0, conv.size()) == conv) {
          fmt.remove_prefix(conv.size());
          break;
        }
      }
      std::size_t k = 0;
      if (k < msg.size() && msg[k] == '-') ++k;
      const std::size_t digits_from = k;
      while (k < msg.size() && std::isdigit(static_cast<unsigned char>(msg[k]))) ++k;
      if (k == digits_from) return false;
      msg.remove_prefix(k);
    }
  }
  return msg.empty();
}

// 'kind_of_message()' - the first kind of the source whose format gives the
// message, or none.
inline error_kind kind_of_message(std::string_view msg, error_source source) {
  for (const error_format &row : error_formats)
    if (row.source == source && matches_format(msg, row.format)) return row.kind;
  return error_kind::none;
}

}  // namespace quire
