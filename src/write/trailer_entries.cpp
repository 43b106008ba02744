#include "write/trailer_entries.h"

#include "core/content_digest.h"

#include <cstring>

#include "search/keyword_finder.h"
#include "lex/char_class.h"
#include "lex/scan.h"

namespace quire {

namespace {

// Longest string of a file identifier that is copied: 64 hex digits, or 64
// bytes between the parentheses of a literal string.
constexpr std::int64_t max_id_string = 64;

constexpr bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::int64_t skip_ws(const unsigned char *data, std::int64_t len, std::int64_t i) {
  while (i < len && is_pdf_ws(data[i])) ++i;
  return i;
}

// 'id_string_end()' - the position just past the string that opens at i: a
// hex string "<" 2 to 64 hex digits ">", or a literal string "(" at most 64
// bytes with balanced parentheses ")" (a backslash and the byte after it count
// as the two bytes they are, and an escaped parenthesis does not nest).
// -1 when no such string stands at i.
std::int64_t id_string_end(const unsigned char *data, std::int64_t len, std::int64_t i) {
  if (i >= len) return -1;
  if (data[i] == '<') {
    std::int64_t j = i + 1;
    while (j < len && is_hex_digit(data[j])) ++j;
    std::int64_t digits = j - i - 1;
    if (j >= len || data[j] != '>' || digits < 2 || digits > max_id_string) return -1;
    return j + 1;
  }
  if (data[i] == '(') {
    std::int64_t j = i + 1;
    int depth = 1;
    while (j < len) {
      unsigned char c = data[j];
      if (c == '\\') {
        j += 2;
        continue;
      }
      if (c == '(') ++depth;
      if (c == ')' && --depth == 0) break;
      ++j;
    }
    if (j >= len || j - i - 1 > max_id_string) return -1;
    return j + 1;
  }
  return -1;
}

}  // namespace

std::int64_t find_last_key(const unsigned char *data, std::int64_t len, const char *key) {
  const auto k = static_cast<std::int64_t>(std::strlen(key));
  // From the end backwards: the last trailer stands near the end of a file,
  // so usually little is read.
  for (std::int64_t last = len - k; last >= 0;) {
    std::int64_t p = find_bytes_back(data, len, 0, last, key, k);
    if (p < 0) return -1;
    if (p + k == len || !is_word_char(data[p + k])) return p;
    last = p - 1;
  }
  return -1;
}

std::string info_entry(const run_state &run, const output_plan &plan) {
  const unsigned char *data = run.input_buf.get();
  if (!data) return "";
  std::int64_t p = find_last_key(data, run.input_len, "/Info");
  if (p < 0) return "";
  std::int64_t pos = p + 5;
  std::int64_t n = parse_int_at(data, run.input_len, &pos);
  std::int32_t new_n = plan.new_number(n);
  if (new_n < 1) return "";
  return " /Info " + std::to_string(new_n) + " 0 R";
}

std::string derived_file_id(const unsigned char *data, std::int64_t len) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto d = content_digest(data, data && len > 0 ? static_cast<std::uint64_t>(len) : 0);
  std::string digits;
  for (std::uint8_t b : d) {
    digits += hex[b >> 4];
    digits += hex[b & 15];
  }
  return "/ID [<" + digits + "><" + digits + ">]";
}

namespace {

// 'copied_file_id()' - the input's last /ID as file_id_entry copies it, or ""
// when it has none that can be copied.
std::string copied_file_id(const unsigned char *data, std::int64_t len) {
  if (!data) return {};
  std::int64_t p = find_last_key(data, len, "/ID");
  if (p < 0) return {};

  // "[" string string "]", white-space allowed around the strings.
  std::int64_t i = skip_ws(data, len, p + 3);
  if (i >= len || data[i] != '[') return {};
  std::int64_t first = skip_ws(data, len, i + 1);
  std::int64_t first_end = id_string_end(data, len, first);
  if (first_end < 0) return {};
  std::int64_t second = skip_ws(data, len, first_end);
  std::int64_t second_end = id_string_end(data, len, second);
  if (second_end < 0) return {};
  std::int64_t close = skip_ws(data, len, second_end);
  if (close >= len || data[close] != ']') return {};

  std::string id = "/ID [";
  id.append(reinterpret_cast<const char *>(data + first), static_cast<std::size_t>(first_end - first));
  id.append(reinterpret_cast<const char *>(data + second),
            static_cast<std::size_t>(second_end - second));
  id += ']';
  return id;
}

}  // namespace

std::string file_id_entry(const unsigned char *data, std::int64_t len) {
  std::string id = copied_file_id(data, len);
  return id.empty() ? derived_file_id(data, len) : id;
}

}  // namespace quire
