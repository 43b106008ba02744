// Whether a message that quire_check or quire_optimize left is one it may
// leave: a kind of that call's, and the text its kind's format gives. The
// catch-all of an unexpected internal fault is a fault in itself: every
// failure must say what went wrong.
#pragma once

#include <cstddef>
#include <string_view>

#include "core/error_kind.h"
#include "core/message_kind.h"

namespace quire_fuzz {

// 'is_fault()' - the kind is the catch-all of a fault nobody foresaw.
inline bool is_fault(quire::error_kind kind) {
  return kind == quire::error_kind::check_fault || kind == quire::error_kind::optimize_fault;
}

// 'is_known_message()' - a call of `source` may fail with this kind, and the
// message is what the kind's format gives.
inline bool is_known_message(std::string_view msg, quire::error_kind kind, quire::error_source source) {
  if (static_cast<std::size_t>(kind) >= quire::error_kind_count) return false;
  const quire::error_format &row = quire::error_row(kind);
  return row.source == source && !is_fault(kind) && quire::matches_format(msg, row.format);
}

// A message cut at 1023 bytes (a very long path) may end anywhere.
inline bool is_cut(std::string_view msg) { return msg.size() == 1023; }

}  // namespace quire_fuzz
