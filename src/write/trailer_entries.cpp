#include "write/trailer_entries.h"

#include "core/content_digest.h"

#include <cstring>

#include "analyze/last_key.h"
#include "lex/char_class.h"
#include "lex/scan.h"
#include "lex/string_end.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// Longest string of a file identifier that is copied: 64 hex digits, or 64
// bytes between the parentheses of a literal string.
constexpr std::int64_t max_id_string = 64;

// 'id_string_end()' - the position just past the string that opens at i: a
// hex string "<" 2 to 64 hex digits ">", or a literal string "(" at most 64
// bytes with balanced parentheses ")" (a backslash and the byte after it count
// as the two bytes they are, and an escaped parenthesis does not nest).
// -1 when no such string stands at i.
std::int64_t id_string_end(const unsigned char *data, std::int64_t len, std::int64_t i) {
  if (i >= len) return -1;
  if (data[i] == '<') {
    const std::int64_t end = hex_string_end(data, len, i);
    const std::int64_t digits = end - i - 2;
    if (end < 0 || digits < 2 || digits > max_id_string) return -1;
    for (std::int64_t j = i + 1; j < end - 1; ++j)
      if (!is_hex_digit(data[j])) return -1;
    return end;
  }
  if (data[i] == '(') {
    const std::int64_t end = literal_string_end(data, len, i);
    if (end < 0 || end - i - 2 > max_id_string) return -1;
    return end;
  }
  return -1;
}

}  // namespace

trailer_keys find_trailer_keys(const unsigned char *data, std::int64_t len) {
  static constexpr const char *keys[2] = {"/Info", "/ID"};
  std::int64_t found[2];
  find_last_keys(data, len, keys, 2, found);
  return {found[0], found[1]};
}

std::string info_entry(const run_state &run, const output_plan &plan) {
  const unsigned char *data = run.input_buf.get();
  return info_entry(run, plan, data ? find_last_key(data, run.input_len, "/Info") : -1);
}

std::string info_entry(const run_state &run, const output_plan &plan, std::int64_t p) {
  const unsigned char *data = run.input_buf.get();
  if (!data || p < 0) return "";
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

// 'copied_file_id()' - the input's last /ID (at p) as file_id_entry copies
// it, or "" when it has none that can be copied.
std::string copied_file_id(const unsigned char *data, std::int64_t len, std::int64_t p) {
  if (!data || p < 0) return {};

  // "[" string string "]", white-space allowed around the strings.
  std::int64_t i = skip_pdf_ws(data, len, p + 3);
  if (i >= len || data[i] != '[') return {};
  std::int64_t first = skip_pdf_ws(data, len, i + 1);
  std::int64_t first_end = id_string_end(data, len, first);
  if (first_end < 0) return {};
  std::int64_t second = skip_pdf_ws(data, len, first_end);
  std::int64_t second_end = id_string_end(data, len, second);
  if (second_end < 0) return {};
  std::int64_t close = skip_pdf_ws(data, len, second_end);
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
  return file_id_entry(data, len, data ? find_last_key(data, len, "/ID") : -1);
}

std::string file_id_entry(const unsigned char *data, std::int64_t len, std::int64_t id_at) {
  std::string id = copied_file_id(data, len, id_at);
  return id.empty() ? derived_file_id(data, len) : id;
}

}  // namespace quire
