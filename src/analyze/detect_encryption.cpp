// Reading the trailers and cross-reference stream dictionaries for /Encrypt.
#include "analyze/detect_encryption.h"

#include <cstring>

#include "lex/decoded_names.h"
#include "lex/dict_text.h"
#include "lex/top_level_value.h"
#include "lex/white_space.h"
#include "search/keyword_finder.h"

namespace quire {

namespace {

// 'holds_encrypt()' - whether the dictionary that opens t[0, len) has the
// key /Encrypt, names decoded.
bool holds_encrypt(const unsigned char *t, std::int64_t len) {
  const decoded_text d(t, len);
  return top_level_value(d.data(), d.len(), "Encrypt").found;
}

}  // namespace

// 'trailer_encrypted()' - each trailer's dictionary, read up to the next
// "startxref" or "trailer" (or the end): the extents never overlap, so the
// input is read about once however many trailers it holds.
bool trailer_encrypted(const unsigned char *input, std::int64_t len) {
  keyword_finder trailer = make_keyword_finder(input, len, "trailer");
  keyword_finder startxref = make_keyword_finder(input, len, "startxref");
  for (std::int64_t t = next_keyword(trailer, 0); t >= 0;) {
    const std::int64_t next = next_keyword(trailer, t + 7);
    const std::int64_t d = skip_ws_comments(input, len, t + 7);
    if (d + 1 < len && input[d] == '<' && input[d + 1] == '<') {
      std::int64_t end = next >= 0 ? next : len;
      const std::int64_t x = next_keyword(startxref, d);
      if (x >= 0 && x < end) end = x;
      if (holds_encrypt(input + d, end - d)) return true;
    }
    t = next;
  }
  return false;
}

bool xref_stream_encrypted(const obj_list &table) {
  for (const obj_entry &e : table.entries) {
    if (!e.has_stream || !e.text || e.text_len < 2) continue;
    const unsigned char *t = e.text_bytes();
    const auto n = static_cast<std::size_t>(e.text_len);
    // Most stream dictionaries hold neither the word nor an escape that
    // could spell it.
    if (!memmem(t, n, "XRef", 4) && !std::memchr(t, '#', n)) continue;
    const decoded_text d(t, e.text_len);
    if (!has_type(d.data(), d.len(), "XRef")) continue;
    if (top_level_value(d.data(), d.len(), "Encrypt").found) return true;
  }
  return false;
}

}  // namespace quire
