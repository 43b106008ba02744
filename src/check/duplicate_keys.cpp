/*
 * Collects the keys of a split dictionary as views, decoding only those with an escape, and sorts
 * them so that equal names become neighbours. Each repeated name then becomes one deviation, as
 * far as the fault list has room for its kind.
 */
#include "check/duplicate_keys.h"

#include <algorithm>
#include <string_view>

#include "core/format_text.h"
#include "lex/name_token.h"

namespace quire {

void note_duplicate_keys(const unsigned char *t, const std::vector<dict_entry> &entries, const char *what,
                         std::int64_t what_num, std::int64_t object, std::int64_t offset, fault_list &out) {
  if (entries.size() < 2) return;
  // Keys as written, without their "/"; those with a "#" decoded.
  std::vector<std::string_view> keys;
  std::vector<std::string> decoded;
  keys.reserve(entries.size());
  bool escaped = false;
  for (const dict_entry &e : entries) {
    const auto *k = reinterpret_cast<const char *>(t + e.key_pos + 1);
    const std::string_view raw(k, static_cast<std::size_t>(e.key_len - 1));
    if (raw.find('#') == std::string_view::npos) {
      keys.push_back(raw);
    } else {
      escaped = true;
      decoded.push_back(decode_name(t, e.key_pos + 1, e.key_pos + e.key_len));
      keys.push_back({});  // filled below, once decoded no longer moves
    }
  }
  // Null views mark the escaped keys and take the decoded names in the order they were pushed, so
  // this must come before the sort.
  for (std::size_t i = 0, d = 0; escaped && i < keys.size(); ++i)
    if (keys[i].data() == nullptr) keys[i] = decoded[d++];
  std::sort(keys.begin(), keys.end());
  // room() compares this pointer, not the text, so one shared pointer lets the count run on across
  // dictionaries.
  static const char *const kind = "dictionaries with a key written twice";
  for (std::size_t i = 1; i < keys.size(); ++i) {
    // For a key written three times, the second copy reports and the third is passed over.
    if (keys[i] != keys[i - 1] || (i >= 2 && keys[i] == keys[i - 2])) continue;
    if (!out.room(kind, fault_grade::deviation)) continue;
    const std::string name = format_text(what, static_cast<long>(what_num));
    out.deviation(format_text("the dictionary of %s has the key /%.*s more than once", name.c_str(),
                              static_cast<int>(keys[i].size()), keys[i].data()),
                  object, offset);
  }
}

}  // namespace quire
