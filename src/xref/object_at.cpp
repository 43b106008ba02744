// Reading an indirect object forwards from the offset of its header.
#include "xref/object_at.h"

#include <vector>

#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/digits.h"
#include "lex/scan.h"
#include "lex/token.h"
#include "lex/white_space.h"
#include "xref/pdf_value.h"

namespace quire {

namespace {

// 'endstream_follows()' - whether "endstream" follows at p, after
// white-space.
bool endstream_follows(const unsigned char *t, std::int64_t len, std::int64_t p) {
  return token_is_at(t, len, skip_pdf_ws(t, len, p), "endstream");
}

// 'data_until_endstream()' - the data of a stream whose /Length cannot be
// used: up to the end of line before the first "endstream" after pos.
void data_until_endstream(indirect_object &o, const unsigned char *t, std::int64_t len) {
  std::int64_t k = find_kw(t, len, o.data_pos, "endstream");
  if (k < 0) {
    o.data_len = len - o.data_pos;
    o.end = -1;
    return;
  }
  std::int64_t z = k;
  if (z > o.data_pos && t[z - 1] == '\n') --z;
  if (z > o.data_pos && t[z - 1] == '\r') --z;
  o.data_len = z - o.data_pos;
  const std::int64_t e = skip_pdf_ws(t, len, k + 9);
  o.end = token_is_at(t, len, e, "endobj") ? e + 6 : -1;
}

}  // namespace

bool object_header_at(const unsigned char *t, std::int64_t len, std::int64_t pos, std::int64_t *num,
                      std::int64_t *gen, std::int64_t *after) {
  if (pos < 0 || pos >= len) return false;
  if (pos > 0 && is_digit(t[pos - 1])) return false;  // inside a number
  std::int64_t n = 0, g = 0;
  std::int64_t i = read_digits(t, len, pos, &n);
  if (i < 0) return false;
  std::int64_t j = skip_pdf_ws(t, len, i);
  if (j == i) return false;
  std::int64_t k = read_digits(t, len, j, &g);
  if (k < 0) return false;
  std::int64_t m = skip_pdf_ws(t, len, k);
  if (!token_is_at(t, len, m, "obj")) return false;
  *num = n;
  *gen = g;
  *after = m + 3;
  return true;
}

indirect_object read_object_at(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  indirect_object o;
  o.start = pos;
  std::int64_t after = 0;
  if (!object_header_at(t, len, pos, &o.num, &o.gen, &after)) return o;
  o.found = true;

  // The value, after white-space and comments.
  o.value_pos = skip_ws_comments(t, len, after);
  const std::int64_t v = value_end(t, len, o.value_pos);
  o.value_end = v < 0 ? o.value_pos : v;
  if (v < 0) return o;

  std::int64_t q = skip_ws_comments(t, len, o.value_end);
  if (token_is_at(t, len, q, "endobj")) {
    o.end = q + 6;
    return o;
  }
  if (!token_is_at(t, len, q, "stream") || t[o.value_pos] != '<') return o;

  // A stream: the data begins after the end of line that ends the keyword
  // line (CR LF or LF; a lone CR is taken too).
  o.is_stream = true;
  std::int64_t d = q + 6;
  if (d < len && t[d] == '\r') ++d;
  if (d < len && t[d] == '\n') ++d;
  o.data_pos = d;

  // /Length: a direct integer is used when "endstream" follows it.
  std::vector<dict_entry> entries;
  split_dict_entries(t + o.value_pos, o.value_end - o.value_pos, entries);
  const pdf_dict dict{t + o.value_pos, o.value_end - o.value_pos, &entries};
  const dict_entry *length = dict_find(dict, "Length");
  std::int64_t n = -1, r = -1, g = -1;
  if (length && value_int(dict, *length, &n) && n >= 0) {
    set_stream_length(o, t, len, n);
    return o;
  }
  if (length && value_ref(dict, *length, &r, &g)) o.length_ref = r;
  data_until_endstream(o, t, len);
  return o;
}

void set_stream_length(indirect_object &o, const unsigned char *t, std::int64_t len, std::int64_t length) {
  if (length >= 0 && length <= len - o.data_pos && endstream_follows(t, len, o.data_pos + length)) {
    o.data_len = length;
    o.length_ok = true;
    const std::int64_t k = skip_pdf_ws(t, len, o.data_pos + length);
    const std::int64_t e = skip_pdf_ws(t, len, k + 9);
    o.end = token_is_at(t, len, e, "endobj") ? e + 6 : -1;
    return;
  }
  o.length_ok = false;
  data_until_endstream(o, t, len);
}

entry_target entry_target_of(const unsigned char *t, std::int64_t len, const xref_entry &e) {
  std::int64_t pos = e.offset();
  if (pos < 0 || pos >= len) return entry_target::elsewhere;
  const std::int64_t at = skip_pdf_ws(t, len, pos);
  std::int64_t num = 0, gen = 0, after = 0;
  if (!object_header_at(t, len, at, &num, &gen, &after) || num != e.num || gen != e.gen())
    return entry_target::elsewhere;
  return at == pos ? entry_target::header : entry_target::after_space;
}

}  // namespace quire
