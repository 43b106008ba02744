// The data of a stream object as readers take it: its /Length bytes when the
// /Length is borne out by the keyword "endstream" right after them, else the
// bytes the object scan found up to "endstream".
#include "analyze/stream_extent.h"

#include <cstring>

#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/reference.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;

// 'endstream_at()' - whether "endstream" stands at p with no letter or
// digit after it (whatever byte precedes it, as the scan finds it).
bool endstream_at(const unsigned char *input, std::int64_t len, std::int64_t p) {
  constexpr std::int64_t n = 9;
  return p >= 0 && p + n <= len && std::memcmp(input + p, "endstream", n) == 0 &&
         !(p + n < len && is_word_char(input[p + n]));
}

// 'integer_text()' - the integer that a whole text holds (white-space and
// comments around it allowed), or -1 when it holds anything else.
std::int64_t integer_text(const unsigned char *t, std::int64_t len) {
  std::int64_t p = skip_ws_comments(t, len, 0);
  if (p >= len || !(is_digit(t[p]) || t[p] == '+')) return -1;
  if (t[p] == '+') ++p;
  const std::int64_t v = parse_int_at(t, len, &p);
  if (v < 0 || skip_ws_comments(t, len, p) != len) return -1;
  return v;
}

}  // namespace

stream_length stream_length_of(const obj_list &table, const obj_entry &e) {
  stream_length l;
  const unsigned char *t = e.text_bytes();
  const std::int64_t len = e.text_len;
  if (!t) return l;
  const std::int64_t key = find_name_top(t, len, 0, len, "Length");
  if (key < 0) return l;
  const std::int64_t v = skip_ws_comments(t, len, key + 7);
  if (v >= len || !is_digit(t[v])) return l;

  // A reference "N G R": the integer object it names.
  const reference_scan r = read_reference(t, len, v);
  if (r.found) {
    if (r.num < 1) return l;
    l.ref = r.num;
    const obj_entry *target = find_entry(table, r.num);
    if (target && target != &e && !target->has_stream && target->text)
      l.value = integer_text(target->text_bytes(), target->text_len);
    return l;
  }
  std::int64_t p = v;
  const std::int64_t n = parse_int_at(t, len, &p);
  // The number must end the value: "12.5" or "12x" is no length.
  if (n >= 0 && (p >= len || is_pdf_ws(t[p]) || is_delimiter(t[p]))) l.value = n;
  return l;
}

stream_extent stream_data_extent(const obj_list &table, const unsigned char *input, std::int64_t input_len,
                                 const obj_entry &e) {
  stream_extent x;
  if (!e.has_stream || !e.stream_data) return x;

  // Data that the run put in the input's place (an encrypted input's,
  // decrypted) is what it is; its /Length counted the encrypted bytes.
  if (e.stream_data != input + e.data_start) {
    x.data = e.stream_data;
    x.len = e.stream_len > 0 ? e.stream_len : 0;
    x.eol = e.eol;
    return x;
  }

  // The /Length, when "endstream" follows its bytes directly or after one
  // end-of-line.
  const std::int64_t length = stream_length_of(table, e).value;
  if (length >= 0 && e.data_start <= input_len && length <= input_len - e.data_start) {
    const std::int64_t p = e.data_start + length;
    stream_eol eol = stream_eol::none;
    bool right = endstream_at(input, input_len, p);
    if (!right && p < input_len && input[p] == LF) {
      eol = stream_eol::lf;
      right = endstream_at(input, input_len, p + 1);
    } else if (!right && p < input_len && input[p] == CR) {
      if (p + 1 < input_len && input[p + 1] == LF) {
        eol = stream_eol::crlf;
        right = endstream_at(input, input_len, p + 2);
      } else {
        eol = stream_eol::cr;
        right = endstream_at(input, input_len, p + 1);
      }
    }
    if (right) {
      x.data = input + e.data_start;
      x.len = length;
      x.eol = eol;
      x.length_right = true;
      return x;
    }
  }

  // Otherwise the scanned extent.
  x.data = e.stream_data;
  x.len = e.stream_len > 0 ? e.stream_len : 0;
  x.eol = e.eol;
  return x;
}

}  // namespace quire
