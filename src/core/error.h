// The process-wide error text of the quire_ family, the kind of its message,
// and the formatter.
#pragma once

#include <initializer_list>
#include <string_view>
#include <type_traits>

#include "core/error_kind.h"

namespace quire {

// One message of at most 1023 bytes and its NUL, or the empty string.
inline constexpr int error_text_size = 1024;
extern char g_err[error_text_size];

// The kind of the message in g_err; none when g_err is empty.
extern error_kind g_err_kind;

// The value errno had when the message was set: the system's reason for the
// failures that a call of the system reports (a file that cannot be opened,
// read, written or renamed), which set their message right after that call.
// For other kinds it means nothing. 0 when g_err is empty.
extern int g_err_errno;

// The printf conversion that takes an argument of type T: 's' for a path,
// 'l' for "%ld", 'd' for "%d"; 0 for a type no message takes.
template <class T>
inline constexpr char conversion_for = 0;
template <>
inline constexpr char conversion_for<const char *> = 's';
template <>
inline constexpr char conversion_for<char *> = 's';
template <>
inline constexpr char conversion_for<long> = 'l';
template <>
inline constexpr char conversion_for<int> = 'd';

// 'takes_arguments()' - whether the format's conversions, in order, are the
// given ones ("%%" takes none).
consteval bool takes_arguments(std::string_view format, std::initializer_list<char> wanted) {
  const char *next = wanted.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') continue;
    ++i;
    if (i < format.size() && format[i] == '%') continue;
    char conv = 0;
    if (format.substr(i, 1) == "s") conv = 's';
    if (format.substr(i, 1) == "d") conv = 'd';
    if (format.substr(i, 2) == "ld") conv = 'l', ++i;
    if (conv == 0 || next == wanted.end() || *next != conv) return false;
    ++next;
  }
  return next == wanted.end();
}

// Called only when a message's arguments do not fit its format: being no
// constant expression, it stops the build at the call that is wrong.
void arguments_do_not_fit_the_format();

// A kind whose format takes arguments of the types Args, checked when the
// program is built.
template <class... Args>
struct error_call {
  error_kind kind;
  consteval error_call(error_kind k) : kind(k) {  // implicit, so that a call names the kind only
    if (!takes_arguments(error_row(k).format, {conversion_for<Args>...})) arguments_do_not_fit_the_format();
  }
};

// 'set_error_text()' - formats the row's message with printf rules into
// g_err, cut after 1023 bytes, and records its kind and errno; unchecked, so called
// through set_error, or by a table of messages whose formats are checked
// against their arguments when the program is built (check_dict's).
void set_error_text(const error_format *row, ...);

// 'set_error()' - the message of a kind, with its arguments, replaces the
// error text: set_error(error_kind::cannot_stat, path).
template <class... Args>
void set_error(error_call<std::type_identity_t<Args>...> call, Args... args) {
  set_error_text(&error_row(call.kind), args...);
}

// Empties g_err: the last act of every successful quire_ call.
inline void clear_error() {
  g_err[0] = '\0';
  g_err_kind = error_kind::none;
  g_err_errno = 0;
}

// 'last_error_kind()' - the kind of the message that quire_last_error gives.
inline error_kind last_error_kind() { return g_err_kind; }

// 'last_error_errno()' - errno as it was when that message was set.
inline int last_error_errno() { return g_err_errno; }

}  // namespace quire
