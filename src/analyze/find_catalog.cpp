// Choosing the document catalog. The trailer's /Root names it; the last /Root
// of the file belongs to the newest trailer or cross-reference stream
// dictionary of an incrementally updated file (ISO 32000-1, 7.5.6).
#include <cstring>

#include "analyze/page_tree.h"
#include "lex/char_class.h"
#include "lex/scan.h"

namespace quire {

namespace {

// 'last_root_key()' - position of the last "/Root" of the input that is not
// the start of a longer word (/RootX does not count), or -1.
std::int64_t last_root_key(const unsigned char *input, std::int64_t len) {
  for (std::int64_t end = len - 5; end >= 0;) {
    const void *hit = memrchr(input, '/', static_cast<std::size_t>(end) + 1);
    if (!hit) return -1;
    std::int64_t p = static_cast<const unsigned char *>(hit) - input;
    if (std::memcmp(input + p + 1, "Root", 4) == 0 && (p + 5 == len || !is_word_char(input[p + 5])))
      return p;
    end = p - 1;
  }
  return -1;
}

// 'root_target()' - the usable object named by the last /Root: it exists,
// has text and carries no stream. Null otherwise.
obj_entry *root_target(obj_list &table, const unsigned char *input, std::int64_t len) {
  std::int64_t p = last_root_key(input, len);
  if (p < 0) return nullptr;
  std::int64_t pos = p + 5;
  std::int64_t n = parse_int_at(input, len, &pos);
  if (n < 1) return nullptr;
  obj_entry *t = find_entry(table, n);
  if (!t || !t->text || t->has_stream) return nullptr;
  return t;
}

}  // namespace

// 'find_catalog()' - the /Root target, or the first /Catalog-typed object.
obj_entry *find_catalog(obj_list &table, const unsigned char *input, std::int64_t len) {
  obj_entry *flagged = nullptr;
  for (obj_entry &e : table.entries) {
    if (e.is_catalog) {
      flagged = &e;
      break;
    }
  }

  obj_entry *t = root_target(table, input, len);
  if (!t) return flagged;

  // A /Root target without /Pages gives way to a typed catalog, if any.
  if (flagged && find_name(t->text_bytes(), t->text_len, 0, t->text_len, "Pages") < 0)
    return flagged;

  if (flagged && flagged != t) flagged->is_catalog = 0;
  t->is_page = 0;
  t->is_pages = 0;
  t->is_catalog = 1;
  return t;
}

}  // namespace quire
