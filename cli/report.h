// What the quire command tells its user: advice after a failure, JSON text,
// the progress line and the summary.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/error_kind.h"

namespace quire_cli {

// 'advice()' - what to do about a failure of the given kind (or one that
// crashed the worker), or "" when the message says it already. Every kind
// is named in its switch, so a new kind cannot be left out unnoticed.
std::string advice(quire::error_kind kind, bool crashed);

// 'json_string()' - the text as a JSON string, quotes included. Bytes that
// are not UTF-8 become U+FFFD, so the result is always valid JSON.
std::string json_string(std::string_view text);

// The progress line on standard error: shown only when standard error is a
// terminal and there is more than one file; redrawn in place.
class progress_line {
 public:
  explicit progress_line(std::size_t total);
  ~progress_line() { clear(); }
  progress_line(const progress_line &) = delete;
  progress_line &operator=(const progress_line &) = delete;

  void show(std::size_t done);  // "quire: 3/10 files (30%)"
  void clear();                 // erases the line, before other output

 private:
  std::size_t total_;
  bool enabled_;
  bool shown_ = false;
};

// 'human_size()' - a number of bytes for people: "512 bytes" below 1 KiB,
// else with one decimal in the largest binary unit that keeps it at 1 or
// more ("1.5 KiB", "118.4 MiB", "2.0 GiB").
std::string human_size(std::int64_t bytes);

// 'seconds_since()' - elapsed wall time, for the summary.
double seconds_since(std::chrono::steady_clock::time_point start);

}  // namespace quire_cli
