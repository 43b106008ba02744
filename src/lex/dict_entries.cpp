// Splitting a dictionary into entries.
//
// The grammar is that of ISO 32000-1, 7.3: a dictionary is "<<", pairs of a
// name and a value, and ">>"; white-space and comments may stand between any
// two tokens. Regular characters are all bytes but white-space and the
// delimiters ( ) < > [ ] { } / %.
#include "lex/dict_entries.h"

#include <cstring>

#include "lex/char_class.h"

namespace quire {

namespace {

constexpr int max_nesting = 100;

constexpr bool is_delimiter(unsigned char c) {
  return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
         c == '}' || c == '/' || c == '%';
}

constexpr bool is_regular(unsigned char c) { return !is_pdf_ws(c) && !is_delimiter(c); }

constexpr bool is_hex_digit(unsigned char c) {
  return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

std::int64_t regular_run_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  while (pos < len && is_regular(t[pos])) ++pos;
  return pos;
}

// 'is_integer_token()' - [pos, end) is an unsigned run of digits.
bool is_integer_token(const unsigned char *t, std::int64_t pos, std::int64_t end) {
  if (pos >= end) return false;
  for (std::int64_t i = pos; i < end; ++i)
    if (!is_digit(t[i])) return false;
  return true;
}

// 'is_number_token()' - [pos, end) is a PDF number: an optional sign, digits
// with at most one ".", and at least one digit.
bool is_number_token(const unsigned char *t, std::int64_t pos, std::int64_t end) {
  std::int64_t i = pos;
  if (i < end && (t[i] == '+' || t[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < end; ++i) {
    if (is_digit(t[i])) {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

bool word_is(const unsigned char *t, std::int64_t pos, std::int64_t end, const char *w) {
  std::size_t n = std::strlen(w);
  return static_cast<std::size_t>(end - pos) == n && std::memcmp(t + pos, w, n) == 0;
}

std::int64_t value_end_at(const unsigned char *t, std::int64_t len, std::int64_t pos, int depth);

// 'dict_end_at()' - position just past the dictionary whose "<<" is at pos;
// its entries go to entries when that is not null.
std::int64_t dict_end_at(const unsigned char *t, std::int64_t len, std::int64_t pos, int depth,
                         std::vector<dict_entry> *entries) {
  if (depth > max_nesting) return -1;
  std::int64_t j = pos + 2;
  for (;;) {
    j = skip_ws_comments(t, len, j);
    if (j >= len) return -1;
    if (t[j] == '>') return (j + 1 < len && t[j + 1] == '>') ? j + 2 : -1;
    if (t[j] != '/') return -1;
    dict_entry e;
    e.key_pos = j;
    j = regular_run_end(t, len, j + 1);
    e.key_len = j - e.key_pos;
    j = skip_ws_comments(t, len, j);
    if (j >= len || t[j] == '>') return -1;  // a key without a value
    std::int64_t v = value_end_at(t, len, j, depth + 1);
    if (v < 0) return -1;
    e.value_pos = j;
    e.value_len = v - j;
    if (entries) entries->push_back(e);
    j = v;
  }
}

// 'value_end_at()' - value_end with the nesting depth reached so far.
std::int64_t value_end_at(const unsigned char *t, std::int64_t len, std::int64_t pos, int depth) {
  if (pos < 0 || pos >= len || depth > max_nesting) return -1;
  const unsigned char c = t[pos];

  if (c == '/') return regular_run_end(t, len, pos + 1);

  if (c == '(') {
    // A literal string: parentheses nest, a backslash escapes the next byte.
    std::int64_t level = 1;
    for (std::int64_t j = pos + 1; j < len; ++j) {
      if (t[j] == '\\') {
        ++j;
      } else if (t[j] == '(') {
        ++level;
      } else if (t[j] == ')' && --level == 0) {
        return j + 1;
      }
    }
    return -1;
  }

  if (c == '<') {
    if (pos + 1 < len && t[pos + 1] == '<') return dict_end_at(t, len, pos, depth, nullptr);
    // A hex string: hex digits and white-space up to ">".
    for (std::int64_t j = pos + 1; j < len; ++j) {
      if (t[j] == '>') return j + 1;
      if (!is_hex_digit(t[j]) && !is_pdf_ws(t[j])) return -1;
    }
    return -1;
  }

  if (c == '[') {
    std::int64_t j = pos + 1;
    for (;;) {
      j = skip_ws_comments(t, len, j);
      if (j >= len) return -1;
      if (t[j] == ']') return j + 1;
      j = value_end_at(t, len, j, depth + 1);
      if (j < 0) return -1;
    }
  }

  if (!is_regular(c)) return -1;
  const std::int64_t end = regular_run_end(t, len, pos);

  if (is_integer_token(t, pos, end)) {
    // "n g R" is one value, a reference; otherwise the integer stands alone.
    std::int64_t g = end;
    while (g < len && is_pdf_ws(t[g])) ++g;
    std::int64_t g_end = regular_run_end(t, len, g);
    if (g > end && is_integer_token(t, g, g_end)) {
      std::int64_t r = g_end;
      while (r < len && is_pdf_ws(t[r])) ++r;
      if (r > g_end && r < len && t[r] == 'R' && (r + 1 == len || !is_regular(t[r + 1])))
        return r + 1;
    }
    return end;
  }
  if (is_number_token(t, pos, end)) return end;
  if (word_is(t, pos, end, "true") || word_is(t, pos, end, "false") ||
      word_is(t, pos, end, "null"))
    return end;
  return -1;
}

}  // namespace

std::int64_t skip_ws_comments(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  while (pos < len) {
    if (is_pdf_ws(t[pos])) {
      ++pos;
    } else if (t[pos] == '%') {
      while (pos < len && t[pos] != '\r' && t[pos] != '\n') ++pos;
    } else {
      break;
    }
  }
  return pos;
}

std::int64_t value_end(const unsigned char *text, std::int64_t len, std::int64_t pos) {
  if (!text) return -1;
  return value_end_at(text, len, pos, 0);
}

bool split_dict_entries(const unsigned char *text, std::int64_t len,
                        std::vector<dict_entry> &entries) {
  entries.clear();
  if (!text || len <= 0) return false;
  std::int64_t p = skip_ws_comments(text, len, 0);
  if (p + 1 >= len || text[p] != '<' || text[p + 1] != '<') return false;
  if (dict_end_at(text, len, p, 0, &entries) < 0) {
    entries.clear();
    return false;
  }
  return true;
}

}  // namespace quire
