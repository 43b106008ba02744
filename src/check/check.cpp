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

// 'key_int()' - the integer value of a one-letter key found at a (its "/"),
// read within the dictionary range; -1 when it is not a number.
std::int64_t key_int(const dict_range &r, std::int64_t a) {
  std::int64_t pos = a + 2;
  return parse_int_at(r.buf, r.j, &pos);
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

// 'check_dict()' - validate the linearization dictionary's entries; 1, or 0
// with the message of the first failed test.
int check_dict(const dict_range &r, std::int64_t size) {
  // /Linearized, with a version number as its value.
  std::int64_t a = find_key(r, "Linearized");
  if (a < 0) {
    set_error(error_kind::linearized_key_missing);
    return 0;
  }
  std::int64_t v = skip_ws_to(r, a + 11);
  if (v >= r.j || !(is_digit(r.buf[v]) || r.buf[v] == '+')) {
    set_error(error_kind::linearized_version_invalid);
    return 0;
  }

  // /L: the length of the file.
  a = find_key(r, "L");
  if (a < 0) {
    set_error(error_kind::l_key_missing);
    return 0;
  }
  std::int64_t l = key_int(r, a);
  if (l != size) {
    set_error(error_kind::l_mismatch, static_cast<long>(l), static_cast<long>(size));
    return 0;
  }

  // /H: an array whose first two elements locate the primary hint stream.
  a = find_key(r, "H");
  if (a < 0) {
    set_error(error_kind::h_key_missing);
    return 0;
  }
  std::int64_t q = skip_ws_to(r, a + 2);
  if (q >= r.j || r.buf[q] != '[') {
    set_error(error_kind::h_not_array);
    return 0;
  }
  std::int64_t pos = q + 1;
  std::int64_t hint_offset = parse_int_at(r.buf, r.j, &pos);
  std::int64_t hint_length = parse_int_at(r.buf, r.j, &pos);
  if (hint_offset <= 0 || hint_length <= 0) {
    set_error(error_kind::h_array_invalid);
    return 0;
  }

  // /O: the object number of the first page.
  a = find_key(r, "O");
  if (a < 0) {
    set_error(error_kind::o_key_missing);
    return 0;
  }
  if (key_int(r, a) <= 0) {
    set_error(error_kind::o_value_invalid);
    return 0;
  }

  // /E: the end of the first page, within the file.
  a = find_key(r, "E");
  if (a < 0) {
    set_error(error_kind::e_key_missing);
    return 0;
  }
  std::int64_t e = key_int(r, a);
  if (e <= 0 || e > l) {
    set_error(error_kind::e_value_invalid, static_cast<long>(e));
    return 0;
  }

  // /N: the number of pages.
  a = find_key(r, "N");
  if (a < 0) {
    set_error(error_kind::n_key_missing);
    return 0;
  }
  std::int64_t pages = key_int(r, a);
  if (pages <= 0) {
    set_error(error_kind::n_value_invalid, static_cast<long>(pages));
    return 0;
  }

  // /T: the main cross-reference table, before the end of the file.
  a = find_key(r, "T");
  if (a < 0) {
    set_error(error_kind::t_key_missing);
    return 0;
  }
  std::int64_t t = key_int(r, a);
  if (t <= 0 || t >= l) {
    set_error(error_kind::t_value_invalid, static_cast<long>(t));
    return 0;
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
