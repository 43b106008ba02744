// quire_check: is a PDF file linearized?
//
// A linearized file (ISO 32000-1, Annex F) opens with a linearization
// parameter dictionary as its first object:
//
//   %PDF-1.4
//   %<binary comment>
//   43 0 obj
//   << /Linearized 1 /L 54321 /H [ 652 169 ] /O 45 /E 5200 /N 3 /T 53890 >>
//   endobj
//
// /L is the length of the whole file, /H the offset and length of the
// primary hint stream, /O the object number of the first page, /E the offset
// of the end of the first page, /N the number of pages and /T the offset of
// the first entry of the main cross-reference table. The check reads only
// the file's size and its first 1023 bytes, and validates that dictionary.
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "lex/char_class.h"
#include "lex/scan.h"
#include "lex/white_space.h"
#include "quire.h"

namespace quire {

namespace {

// How much of the file the check looks at: the read buffer holds this many
// bytes and a NUL after them.
constexpr std::size_t check_read_size = 1023;

// The smallest file that can hold a linearization dictionary at all.
constexpr std::int64_t check_min_size = 64;

// The first object's dictionary within the bytes read: [d, j).
struct dict_range {
  const unsigned char *buf;
  std::int64_t n;  // bytes read
  std::int64_t d;  // the "<<" that opens it
  std::int64_t j;  // just after the ">>" that closes it, or where the scan stopped
};

// 'skip_ws_to()' - the first position at or after q, below j, that is not
// PDF white-space (j when there is none).
std::int64_t skip_ws_to(const dict_range &r, std::int64_t q) {
  return skip_pdf_ws(r.buf, r.j, q);
}

// 'find_key()' - the "/" of the first occurrence of the key in the range.
std::int64_t find_key(const dict_range &r, const char *name) {
  return find_name(r.buf, r.n, r.d, r.j, name);
}

// 'find_first_object()' - the position of the "obj" of the first object
// header with an object number above 0, or -1. The keyword must have at
// least one byte after it within the buffer.
std::int64_t find_first_object(const unsigned char *buf, std::int64_t n) {
  for (std::int64_t i = 5; i <= n - 4; ++i) {
    std::int64_t num = 0, gen = 0;
    if (kw_at(buf, i, n, "obj") && parse_obj_head(buf, i, &num, &gen) >= 0 && num > 0) return i;
  }
  return -1;
}

// 'find_dict_start()' - the "<<" that opens the object whose "obj" is at i,
// before its "endobj" and with both bytes in the buffer; -1 if none.
std::int64_t find_dict_start(const unsigned char *buf, std::int64_t n, std::int64_t i) {
  for (std::int64_t p = i + 3; p + 1 < n; ++p) {
    if (buf[p] == '<' && buf[p + 1] == '<') return p;
    if (kw_at(buf, p, n, "endobj")) return -1;
  }
  return -1;
}

// 'find_dict_end()' - just after the ">>" that balances the "<<" at d; a
// dictionary not closed within the buffer ends where the scan stops. Strings
// are not recognised.
std::int64_t find_dict_end(const unsigned char *buf, std::int64_t n, std::int64_t d) {
  if (d + 3 >= n) return d + 2;
  int depth = 1;
  std::int64_t q = d + 2;
  while (q + 1 < n && depth > 0) {
    if (buf[q] == '<' && buf[q + 1] == '<') {
      ++depth;
      q += 2;
    } else if (buf[q] == '>' && buf[q + 1] == '>') {
      --depth;
      q += 2;
    } else {
      ++q;
    }
  }
  return q;
}

// How the value of a key of the linearization dictionary is judged.
enum class value_rule : std::uint8_t {
  version,      // a version number: a digit or "+" first
  file_length,  // the integer equals the file's length
  hint_array,   // an array whose first two elements are integers above 0
  positive,     // an integer above 0
  within_file,  // an integer above 0, at most the file's length
  before_end,   // an integer above 0, below the file's length
};

// One key of the linearization dictionary: the message when it is missing,
// the rule its value must pass, and the message when it does not, which
// shows `shows` numbers: none, the value, or the value and the file's length.
struct key_check {
  const char *key;
  error_kind missing;
  value_rule rule;
  error_kind invalid;
  int shows;
};

// The keys in the order they are checked; the first failure is reported.
// /L comes before /E and /T, which are judged against the length it has
// been found to state.
constexpr key_check key_checks[] = {
    {"Linearized", error_kind::linearized_key_missing, value_rule::version, error_kind::linearized_version_invalid, 0},
    {"L", error_kind::l_key_missing, value_rule::file_length, error_kind::l_mismatch, 2},
    {"H", error_kind::h_key_missing, value_rule::hint_array, error_kind::h_array_invalid, 0},
    {"O", error_kind::o_key_missing, value_rule::positive, error_kind::o_value_invalid, 0},
    {"E", error_kind::e_key_missing, value_rule::within_file, error_kind::e_value_invalid, 1},
    {"N", error_kind::n_key_missing, value_rule::positive, error_kind::n_value_invalid, 1},
    {"T", error_kind::t_key_missing, value_rule::before_end, error_kind::t_value_invalid, 1},
};

// An /H value that is no array has a message of its own, which shows nothing.
constexpr error_kind hint_not_array = error_kind::h_not_array;

// 'shown_values()' - how many numbers the format of a kind shows: 0, 1 or
// 2 conversions "%ld"; -1 for a format with others.
consteval int shown_values(error_kind kind) {
  const char *format = error_row(kind).format;
  if (takes_arguments(format, {})) return 0;
  if (takes_arguments(format, {'l'})) return 1;
  if (takes_arguments(format, {'l', 'l'})) return 2;
  return -1;
}

// 'table_fits_formats()' - every message of the table shows what its row
// says, and a missing key's message nothing.
consteval bool table_fits_formats() {
  for (const key_check &c : key_checks)
    if (shown_values(c.missing) != 0 || shown_values(c.invalid) != c.shows) return false;
  return shown_values(hint_not_array) == 0;
}
static_assert(table_fits_formats(), "a message of key_checks does not show what its row says");

// 'fail()' - set the message of kind with the first shows of value and the
// file's length; 0.
int fail(error_kind kind, int shows, std::int64_t value, std::int64_t size) {
  const error_format *row = &error_row(kind);
  if (shows == 2)
    set_error_text(row, static_cast<long>(value), static_cast<long>(size));
  else if (shows == 1)
    set_error_text(row, static_cast<long>(value));
  else
    set_error_text(row);
  return 0;
}

// 'judge()' - the kind of the fault of the value at v (just after the key)
// under c's rule, or error_kind::none; *value is the number it read.
error_kind judge(const dict_range &r, const key_check &c, std::int64_t v, std::int64_t size, std::int64_t *value) {
  std::int64_t pos = v;
  if (c.rule == value_rule::version) {
    const std::int64_t q = skip_ws_to(r, v);
    return q >= r.j || !(is_digit(r.buf[q]) || r.buf[q] == '+') ? c.invalid : error_kind::none;
  }
  if (c.rule == value_rule::hint_array) {
    // The first two elements locate the primary hint stream.
    const std::int64_t q = skip_ws_to(r, v);
    if (q >= r.j || r.buf[q] != '[') return hint_not_array;
    pos = q + 1;
    const std::int64_t hint_offset = parse_int_at(r.buf, r.j, &pos);
    const std::int64_t hint_length = parse_int_at(r.buf, r.j, &pos);
    return hint_offset <= 0 || hint_length <= 0 ? c.invalid : error_kind::none;
  }
  const std::int64_t n = parse_int_at(r.buf, r.j, &pos);  // -1 when there is no number
  *value = n;
  bool ok;
  switch (c.rule) {
    case value_rule::file_length: ok = n == size; break;
    case value_rule::within_file: ok = n > 0 && n <= size; break;
    case value_rule::before_end: ok = n > 0 && n < size; break;
    default: ok = n > 0; break;
  }
  return ok ? error_kind::none : c.invalid;
}

// 'check_dict()' - validate the linearization dictionary's entries; 1, or 0
// with the message of the first failed test.
int check_dict(const dict_range &r, std::int64_t size) {
  for (const key_check &c : key_checks) {
    const std::int64_t a = find_key(r, c.key);  // the key's "/"
    if (a < 0) return fail(c.missing, 0, 0, size);
    std::int64_t value = 0;
    const error_kind fault = judge(r, c, a + 1 + static_cast<std::int64_t>(std::strlen(c.key)), size, &value);
    if (fault == hint_not_array) return fail(fault, 0, 0, size);
    if (fault != error_kind::none) return fail(fault, c.shows, value, size);
  }
  return 1;
}

// 'check_file()' - the whole check of one path, in the order of its tests.
int check_file(const char *input_path) {
  // Argument.
  if (!input_path || !*input_path) {
    set_error(error_kind::check_no_path);
    return 0;
  }

  // The size comes from the file system, not from the bytes read.
  struct stat st;
  if (::stat(input_path, &st) != 0) {
    set_error(error_kind::cannot_stat, input_path);
    return 0;
  }
  std::int64_t size = static_cast<std::int64_t>(st.st_size);
  if (size < check_min_size) {
    set_error(error_kind::file_too_small, input_path, static_cast<long>(size));
    return 0;
  }

  // Read the head of the file; the file is closed before any test of it.
  unsigned char buf[check_read_size + 1];
  std::FILE *f = std::fopen(input_path, "rb");
  if (!f) {
    set_error(error_kind::cannot_open, input_path);
    return 0;
  }
  std::int64_t n = static_cast<std::int64_t>(std::fread(buf, 1, check_read_size, f));
  std::fclose(f);
  buf[n] = 0;

  // Header.
  if (n < 8 || std::memcmp(buf, "%PDF-", 5) != 0) {
    set_error(error_kind::no_pdf_header);
    return 0;
  }

  // The first object and its dictionary.
  std::int64_t i = find_first_object(buf, n);
  if (i < 0) {
    set_error(error_kind::no_object_header);
    return 0;
  }
  std::int64_t d = find_dict_start(buf, n, i);
  if (d < 0) {
    set_error(error_kind::no_linearization_dict);
    return 0;
  }
  dict_range r{buf, n, d, find_dict_end(buf, n, d)};

  if (!check_dict(r, size)) return 0;
  clear_error();
  return 1;
}

}  // namespace

}  // namespace quire

extern "C" QUIRE_API int quire_check(const char *input_path) {
  // Nothing in the check allocates or throws; the guard keeps it so.
  try {
    return quire::check_file(input_path);
  } catch (...) {
    quire::set_error(quire::error_kind::check_fault, input_path ? input_path : "");
    return 0;
  }
}
