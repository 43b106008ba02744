// Advice, JSON text and the progress line of the quire command.
#include "report.h"

#include <unistd.h>

#include <cstdio>
#include <iterator>

#include "name_text.h"

namespace quire_cli {

namespace {

// The library's messages begin with fixed words; each row gives the advice
// for the messages that begin with its prefix.
struct advice_row {
  std::string_view prefix;
  std::string_view contains;  // also required, when not empty
  std::string_view text;
};

constexpr advice_row advice_rows[] = {
    {"cannot open '", "' for writing: ", ""},  // the system's reason says it
    {"cannot open '", "' for writing", "check that the folder exists and can be written to"},
    {"cannot replace '", "': it is not a regular file",
     "--in-place replaces regular files only; 'quire optimize IN OUT' writes to a pipe or a device"},
    {"cannot write '", "", "check the free space on the disk"},
    {"read error on '", "", "check that the file can be read"},
    {"failed to seek in '", "", "the input must be a regular file"},
    {"failed to read length of '", "", "the input must be a regular file"},
    {"out of memory", "", "the file needs more memory than is free; free memory or use fewer jobs (-j)"},
    {"no valid PDF objects found in '", "", "the file is not a PDF file, or is too damaged to read"},
    {"failed to find valid pages in '", "", "the file's page tree is missing or damaged"},
    {"no page tree root found in '", "", "the file's page tree is missing or damaged"},
    {"no document catalog found in '", "", "the file's document catalog is missing or damaged"},
    {"output too large for a linearized file", "", "quire writes files of less than 10^10 bytes only"},
    {"internal error while processing '", "", "this is a fault in quire; please report it, with the file if you can"},
    {"unexpected failure while checking '", "", "this is a fault in quire; please report it, with the file if you can"},
    {"object numbers out of range", "", "quire handles object numbers up to 8388607 only"},
    {"failed to compress linearization hint stream", "", "this is a fault in quire; please report it"},
};

}  // namespace

std::string advice(std::string_view message, bool crashed) {
  if (crashed) return "this is a fault in quire; please report it, with the file if you can";
  for (const auto &row : advice_rows) {
    if (message.substr(0, row.prefix.size()) != row.prefix) continue;
    if (!row.contains.empty() && message.find(row.contains) == std::string_view::npos) continue;
    return std::string(row.text);
  }
  return "";
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  while (!text.empty()) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    std::size_t len = utf8_length(text);
    if (len == 0) {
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
      out.append(text.substr(0, len));
    }
    text.remove_prefix(len);
  }
  return out + "\"";
}

progress_line::progress_line(std::size_t total) : total_(total), enabled_(total > 1 && ::isatty(2) == 1) {}

void progress_line::show(std::size_t done) {
  if (!enabled_) return;
  std::fflush(stdout);
  std::fprintf(stderr, "\r\033[Kquire: %zu/%zu files (%zu%%)", done, total_, done * 100 / total_);
  std::fflush(stderr);
  shown_ = true;
}

void progress_line::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace quire_cli
