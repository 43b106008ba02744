// The error text, and the three entry points that belong to no operation.
#include "core/error.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>

#include "quire.h"

namespace quire {

char g_err[error_text_size];
error_kind g_err_kind = error_kind::none;
int g_err_errno = 0;

void set_error_text(const error_format *row, ...) {
  g_err_errno = errno;  // before the formatting, which may change it
  va_list args;
  va_start(args, row);
  // vsnprintf cuts the text and always terminates it; its result (the length
  // the whole text would have had) is of no interest.
  std::vsnprintf(g_err, sizeof g_err, row->format, args);
  va_end(args);
  g_err_kind = row->kind;
}

}  // namespace quire

extern "C" {

QUIRE_API int quire_init(void) {
  quire::clear_error();
  return 1;
}

QUIRE_API void quire_cleanup(void) { quire::clear_error(); }

QUIRE_API const char *quire_last_error(void) { return quire::g_err; }

}  // extern "C"
