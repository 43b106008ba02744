// Values of dictionary entries.
#include "xref/pdf_value.h"

#include "lex/digits.h"
#include "lex/name_token.h"
#include "lex/token.h"
#include "lex/white_space.h"

namespace quire {

// On failure *v stays as it was, since it is written only once the whole range has been accepted.
bool read_integer(const unsigned char *t, std::int64_t pos, std::int64_t end, std::int64_t *v) {
  bool negative = false;
  std::int64_t i = pos;
  if (i < end && (t[i] == '+' || t[i] == '-')) {
    negative = t[i] == '-';
    ++i;
  }
  std::int64_t value = 0;
  const std::int64_t k = read_digits(t, end, i, &value);
  // read_digits gives the position after the digits, or a negative one when there are none, so
  // this one test refuses an empty range, a lone sign and trailing bytes as in "12x".
  if (k != end) return false;
  *v = negative ? -value : value;
  return true;
}

const dict_entry *dict_find(const pdf_dict &d, const char *key) {
  if (!d.entries) return nullptr;
  // Walked from the back, so that the last of several equal keys wins. key_pos + 1 steps over the
  // key's slash.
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
  // In "12 0 R" at position 0, end is 6: the digits stop at 2 and 4, and i arrives at 5, the R,
  // which must be the last byte.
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
  // Two bytes at least, so that a lone "[" is not taken for both brackets.
  if (e.value_len < 2 || d.t[e.value_pos] != '[' || d.t[end - 1] != ']') return false;
  std::int64_t i = skip_ws_comments(d.t, end - 1, e.value_pos + 1);
  while (i < end - 1) {
    const std::int64_t k = regular_run_end(d.t, end - 1, i);
    std::int64_t v = 0;
    // k == i means a delimiter such as "(" or a nested "[" stands here; going on would never
    // advance. After a failure out keeps the integers read so far.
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
    // The loop's ++i then lands on k, so in "[/A/B]" the slash straight after A is still seen.
    i = k - 1;
  }
  return false;
}

}  // namespace quire
