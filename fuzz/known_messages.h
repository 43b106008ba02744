// Whether a message that quire_check or quire_optimize left is one it may
// leave: a kind of that call's, and the text its kind's format gives. The
// catch-all of an unexpected internal fault is a fault in itself: every
// failure must say what went wrong.
#pragma once

#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <string_view>

#include "core/error_kind.h"

namespace quire_fuzz {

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

// 'is_fault()' - the kind is the catch-all of a fault nobody foresaw.
inline bool is_fault(quire::error_kind kind) {
  return kind == quire::error_kind::check_fault || kind == quire::error_kind::optimize_fault;
}

// 'is_known_message()' - a call of `source` may fail with this kind, and the
// message is what the kind's format gives.
inline bool is_known_message(std::string_view msg, quire::error_kind kind, quire::error_source source) {
  if (static_cast<std::size_t>(kind) >= quire::error_kind_count) return false;
  const quire::error_format &row = quire::error_row(kind);
  return row.source == source && !is_fault(kind) && matches_format(msg, row.format);
}

// A message cut at 1023 bytes (a very long path) may end anywhere.
inline bool is_cut(std::string_view msg) { return msg.size() == 1023; }

}  // namespace quire_fuzz
