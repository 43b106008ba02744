// Values of dictionary entries.
#include "xref/pdf_value.h"

#include "lex/char_class.h"
#include "lex/digits.h"
#include "lex/name_token.h"
#include "lex/token.h"
#include "lex/white_space.h"

namespace quire {

bool read_integer(const unsigned char *t, std::int64_t pos, std::int64_t end, std::int64_t *v) {
  bool negative = false;
  std::int64_t i = pos;
  if (i < end && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  const std::int64_t k = read_digits(t, end, i, &value);
  if (k != end) return false;
  *v = negative ? -value : value;
  return true;
}

const dict_entry *dict_find(const pdf_dict &d, const char *key) {
  if (!d.entries) return nullptr;
  for (auto it = d.entries->rbegin(); it != d.entries->rend(); ++it)
    if (name_is(d.t, it->key_pos + 1, it->key_pos + it->key_len, key)) return &*it;
  return nullptr;
}

bool value_int(const pdf_dict &d, const dict_entry &e, std::int64_t *v) {
  return read_integer(d.t, e.value_pos, e.value_pos + e.value_len, v);
}

bool value_ref(const pdf_dict &d, const dict_entry &e, std::int64_t *num, std::int64_t *gen) {
  const std::int64_t end = e.value_pos + e.value_len;
  std::int64_t n = 0, g = 0;
  std::int64_t i = read_digits(d.t, end, e.value_pos, &n);
  if (i < 0) return false;
  i = read_digits(d.t, end, skip_pdf_ws(d.t, end, i), &g);
  if (i < 0) return false;
  i = skip_pdf_ws(d.t, end, i);
  if (i + 1 != end || d.t[i] != 'R') return false;
  *num = n;
  *gen = g;
  return true;
}

bool value_name_is(const pdf_dict &d, const dict_entry &e, const char *name) {
  if (e.value_len < 1 || d.t[e.value_pos] != '/') return false;
  return name_is(d.t, e.value_pos + 1, e.value_pos + e.value_len, name);
}

bool value_int_array(const pdf_dict &d, const dict_entry &e, std::vector<std::int64_t> &out, std::size_t max) {
  out.clear();
  const std::int64_t end = e.value_pos + e.value_len;
  if (e.value_len < 2 || d.t[e.value_pos] != '[' || d.t[end - 1] != ']') return false;
  std::int64_t i = skip_ws_comments(d.t, end - 1, e.value_pos + 1);
  while (i < end - 1) {
    const std::int64_t k = regular_run_end(d.t, end - 1, i);
    std::int64_t v = 0;
    if (k == i || !read_integer(d.t, i, k, &v) || out.size() >= max) return false;
    out.push_back(v);
    i = skip_ws_comments(d.t, end - 1, k);
  }
  return true;
}

bool value_has_name(const pdf_dict &d, const dict_entry &e, const char *name) {
  if (value_name_is(d, e, name)) return true;
  const std::int64_t end = e.value_pos + e.value_len;
  if (e.value_len < 2 || d.t[e.value_pos] != '[') return false;
  for (std::int64_t i = e.value_pos + 1; i < end; ++i) {
    if (d.t[i] != '/') continue;
    const std::int64_t k = regular_run_end(d.t, end, i + 1);
    if (name_is(d.t, i + 1, k, name)) return true;
    i = k - 1;
  }
  return false;
}

bool string_at(const unsigned char *t, std::int64_t pos, std::int64_t end, std::string &out) {
  out.clear();
  if (pos >= end) return false;
  if (t[pos] == '<') {
    // Hex digits in pairs, white-space between them; an odd last digit is
    // followed by 0.
    int high = -1;
    for (std::int64_t i = pos + 1; i < end; ++i) {
      const unsigned char c = t[i];
      if (c == '>') {
        if (high >= 0) out += static_cast<char>(high << 4);
        return true;
      }
      if (is_pdf_ws(c)) continue;
      if (!is_hex_digit(c)) return false;
      if (high < 0) {
        high = hex_value(c);
      } else {
        out += static_cast<char>((high << 4) | hex_value(c));
        high = -1;
      }
    }
    return false;
  }
  if (t[pos] != '(') return false;
  int depth = 1;
  for (std::int64_t i = pos + 1; i < end; ++i) {
    unsigned char c = t[i];
    if (c == '\\') {
      if (++i >= end) return false;
      c = t[i];
      switch (c) {
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case '\r':  // a line continued: the end of line is no part of the string
          if (i + 1 < end && t[i + 1] == '\n') ++i;
          break;
        case '\n':
          break;
        default:
          if (c >= '0' && c <= '7') {
            int v = c - '0';
            for (int k = 0; k < 2 && i + 1 < end && t[i + 1] >= '0' && t[i + 1] <= '7'; ++k) v = v * 8 + (t[++i] - '0');
            out += static_cast<char>(v & 0xff);
          } else {
            out += static_cast<char>(c);  // \(, \), \\ and any other byte as itself
          }
      }
      continue;
    }
    if (c == '(') {
      ++depth;
    } else if (c == ')' && --depth == 0) {
      return true;
    } else if (c == '\r') {
      // An end of line in the string is a line feed, whatever it was written as.
      if (i + 1 < end && t[i + 1] == '\n') ++i;
      c = '\n';
    }
    out += static_cast<char>(c);
  }
  return false;
}

bool value_string(const pdf_dict &d, const dict_entry &e, std::string &out) {
  return string_at(d.t, e.value_pos, e.value_pos + e.value_len, out);
}

}  // namespace quire
