// Advice, JSON text and the progress line of the quire command.
#include "report.h"

#include <unistd.h>

#include <cstdio>
#include <iterator>

#include "name_text.h"

namespace quire_cli {

// A crash takes precedence, and kind is then not looked at. The switch has no default label, so a
// compiler that warns about unhandled enumerators can point at a new kind; adding a default would
// silence that.
std::string advice(quire::error_kind kind, bool crashed) {
  using quire::error_kind;
  constexpr std::string_view fault = "this is a fault in quire; please report it, with the file if you can";
  if (crashed) return std::string(fault);
  switch (kind) {
    case error_kind::output_not_regular:
      return "--in-place replaces regular files only; 'quire optimize IN OUT' writes to a pipe or a device";
    case error_kind::encrypted_input:
      return "'qpdf --decrypt IN OUT' (with --password=PASSWORD when it has one) writes a decrypted copy OUT to "
             "linearize";
    case error_kind::password_needed:
      return "put the user or the owner password in a file (or pipe it) and give it with --password-file FILE "
             "('-' for standard input)";
    case error_kind::wrong_password:
      return "the password file must hold the user or the owner password alone (a line end after it is dropped)";
    case error_kind::unsupported_security_handler:
      return "quire reads the standard security handler only (password encryption); files encrypted for "
             "certificates must be decrypted by their own software first";
    case error_kind::unreadable_encryption:
      return "the file's encryption is damaged; a viewer may not open it either";
    case error_kind::cannot_seek_input:
    case error_kind::cannot_size_input:
      return "the input must be a regular file";
    case error_kind::out_of_memory_reading:
      return "the file fits neither the address space nor the memory; raise the address-space limit (ulimit -v)";
    case error_kind::out_of_memory:
      return "the file needs more memory than is free; free memory or use fewer jobs (-j)";
    case error_kind::no_pages:
    case error_kind::no_page_tree_root:
      return "the file's page tree is missing or damaged";
    case error_kind::no_catalog:
      return "the file's document catalog is missing or damaged";
    case error_kind::unreadable_pages:
      return "'quire optimize --replace-unreadable-pages' writes an empty page in the place of each";
    case error_kind::signed_input:
      return "'quire optimize --allow-signed' writes it anyway, with signatures that are no longer valid";
    case error_kind::output_too_large:
      return "quire writes files of less than 10^10 bytes only";
    case error_kind::check_fault:
    case error_kind::optimize_fault:
      return std::string(fault);
    case error_kind::object_numbers_out_of_range:
      return "quire handles object numbers up to 8388607 only";
    case error_kind::hint_stream_compression:
      return "this is a fault in quire; please report it";

    // The message says what to do, or there is nothing to add; or what to do
    // depends on the system's reason, which the failure's note gives.
    case error_kind::cannot_open_output:
    case error_kind::cannot_write_output:
    case error_kind::read_error:
    case error_kind::no_objects:
    case error_kind::none:
    case error_kind::output_link_loop:  // the system's reason says it
    case error_kind::check_no_path:
    case error_kind::cannot_stat:
    case error_kind::file_too_small:
    case error_kind::cannot_open:
    case error_kind::no_pdf_header:
    case error_kind::no_object_header:
    case error_kind::no_linearization_dict:
    case error_kind::linearized_key_missing:
    case error_kind::linearized_version_invalid:
    case error_kind::l_key_missing:
    case error_kind::l_mismatch:
    case error_kind::h_key_missing:
    case error_kind::h_not_array:
    case error_kind::h_array_invalid:
    case error_kind::o_key_missing:
    case error_kind::o_value_invalid:
    case error_kind::e_key_missing:
    case error_kind::e_value_invalid:
    case error_kind::n_key_missing:
    case error_kind::n_value_invalid:
    case error_kind::t_key_missing:
    case error_kind::t_value_invalid:
    case error_kind::optimize_no_path:
    case error_kind::cannot_open_input:
    case error_kind::inline_page_kids:
      break;
  }
  return "";
}

// Takes one character off the front of text in each pass. The loop condition also keeps text
// non-empty for text[0] and for utf8_length(), which requires it.
std::string json_string(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t len = utf8_length(text);
    if (len == 0) {
      // len is 0 here and must become 1, or remove_prefix() below would never advance. Each bad
      // byte gets its own replacement: the bytes FF FE between two letters come out as two U+FFFD.
      out += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
      len = 1;
    } else if (c == '"') {
      out += "\\\"";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c < 0x20 || c == 0x7F) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", c);
      out += esc;
    } else {
      // Copies the whole sequence at once, so a multi-byte character is not split. The tests on c
      // above match single-byte characters only, as a longer sequence starts with a byte above
      // 0x7F.
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out + "\"";
}

// Requiring more than one file also keeps a zero total away from the division in show().
progress_line::progress_line(std::size_t total) : total_(total), enabled_(total > 1 && ::isatty(2) == 1) {}

void progress_line::show(std::size_t done) {
  if (!enabled_) return;
  // Text still buffered for standard output goes out first, so that it does not land after the
  // progress line when both streams share a terminal.
  std::fflush(stdout);
  // The carriage return and the erase sequence remove the previous line, so a shorter one leaves
  // no remains; without a line feed the cursor stays on it. The percentage is rounded down: 2 of 3
  // files shows 66%.
  std::fprintf(stderr, "\r\033[Kquire: %zu/%zu files (%zu%%)", done, total_, done * 100 / total_);
  std::fflush(stderr);
  shown_ = true;
}

// Writes only while a line is on show, so the destructor may call it after an earlier clear(), and
// a disabled line sends no escape codes.
void progress_line::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

std::string human_size(std::int64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  constexpr const char *units[] = {"KiB", "MiB", "GiB", "TiB", "PiB", "EiB"};
  // For example, 1536 bytes gives 1.5 and stays in KiB, while 1048575 bytes gives 1023.999, is
  // divided once more and shows as "1.0 MiB".
  double value = static_cast<double>(bytes) / 1024;
  std::size_t unit = 0;
  // Rounded to one decimal, 1023.96 KiB would show as "1024.0 KiB": the
  // next unit takes it.
  while (value >= 1023.95 && unit + 1 < std::size(units)) {
    value /= 1024;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
  return text;
}

// The steady clock does not jump when the system time is set, so the difference is never negative.
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quire_cli
