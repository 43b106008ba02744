#include "analyze/old_linearization.h"

#include <string_view>
#include <vector>

#include "lex/char_class.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'hint_stream_offset()' - the first number of the dictionary's /H array,
// or -1.
std::int64_t hint_stream_offset(const obj_entry &e) {
  const unsigned char *t = e.text_bytes();
  const std::int64_t h = find_name_top(t, e.text_len, 0, e.text_len, "H");
  if (h < 0) return -1;
  std::int64_t pos = skip_pdf_ws(t, e.text_len, h + 2);
  if (pos >= e.text_len || t[pos] != '[') return -1;
  ++pos;
  return parse_int_at(t, e.text_len, &pos);
}

}  // namespace

void mark_old_linearization(obj_list &table, const unsigned char *input, std::int64_t len) {
  std::vector<std::int64_t> hint_at;
  for (obj_entry &e : table.entries) {
    if (!e.text || e.text_len <= 0 || e.has_stream) continue;
    // Names are matched as written: a text without the bytes has no such key.
    const std::string_view text(e.text.get(), static_cast<std::size_t>(e.text_len));
    if (text.find("Linearized") == std::string_view::npos) continue;
    if (find_name_top(e.text_bytes(), e.text_len, 0, e.text_len, "Linearized") < 0) continue;
    e.old_linearization = 1;
    std::int64_t at = hint_stream_offset(e);
    if (at < 0 || at >= len) continue;
    at = skip_pdf_ws(input, len, at);  // the offset may name the white-space before it
    hint_at.push_back(at);
  }
  if (hint_at.empty()) return;
  for (obj_entry &e : table.entries)
    for (std::int64_t at : hint_at)
      if (e.header_pos == at && e.has_stream) e.old_linearization = 1;
}

}  // namespace quire
