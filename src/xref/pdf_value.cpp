// Values of dictionary entries.
#include "xref/pdf_value.h"

#include <cstring>
#include <limits>

#include "lex/white_space.h"

namespace quire {

namespace {

int hex_digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::int64_t skip_ws(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len && is_pdf_ws(t[i])) ++i;
  return i;
}

std::int64_t token_end(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len && is_regular_char(t[i])) ++i;
  return i;
}

}  // namespace

std::int64_t read_digits(const unsigned char *t, std::int64_t len, std::int64_t pos, std::int64_t *value) {
  if (pos < 0 || pos >= len || !is_digit(t[pos])) return -1;
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  std::int64_t v = 0;
  std::int64_t i = pos;
  for (; i < len && is_digit(t[i]); ++i) {
    const int d = t[i] - '0';
    if (v > (max - d) / 10) return -1;
    v = v * 10 + d;
  }
  *value = v;
  return i;
}

bool name_is(const unsigned char *t, std::int64_t from, std::int64_t to, const char *name) {
  std::int64_t i = from;
  for (const char *c = name; *c; ++c) {
    if (i >= to) return false;
    unsigned char b = t[i++];
    // "#" and two hex digits stand for one byte; a "#" without them for itself.
    if (b == '#' && i + 1 < to && hex_digit_value(t[i]) >= 0 && hex_digit_value(t[i + 1]) >= 0) {
      b = static_cast<unsigned char>(hex_digit_value(t[i]) * 16 + hex_digit_value(t[i + 1]));
      i += 2;
    }
    if (b != static_cast<unsigned char>(*c)) return false;
  }
  return i == to;
}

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
  i = read_digits(d.t, end, skip_ws(d.t, end, i), &g);
  if (i < 0) return false;
  i = skip_ws(d.t, end, i);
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
    const std::int64_t k = token_end(d.t, end - 1, i);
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
    const std::int64_t k = token_end(d.t, end, i + 1);
    if (name_is(d.t, i + 1, k, name)) return true;
    i = k - 1;
  }
  return false;
}

}  // namespace quire
