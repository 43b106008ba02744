// The process-wide error text of the quire_ family and its formatter.
#pragma once

namespace quire {

// One message of at most 1023 bytes and its NUL, or the empty string.
inline constexpr int error_text_size = 1024;
extern char g_err[error_text_size];

// Formats into g_err with printf rules, cut after 1023 bytes. The format is
// always a format: a percent sign meant literally is written doubled.
void set_error(const char *format, ...) __attribute__((format(printf, 1, 2)));

// Empties g_err: the last act of every successful quire_ call.
inline void clear_error() { g_err[0] = '\0'; }

}  // namespace quire
