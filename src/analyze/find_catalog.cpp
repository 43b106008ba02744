// Choosing the document catalog. The trailer's /Root names it; the last /Root
// of the file belongs to the newest trailer or cross-reference stream
// dictionary of an incrementally updated file (ISO 32000-1, 7.5.6).
#include "analyze/last_key.h"
#include "analyze/page_tree.h"
#include "lex/scan.h"

namespace quire {

namespace {

// 'root_target()' - the usable object named by the last /Root: it exists,
// has text and carries no stream. Null otherwise.
obj_entry *root_target(obj_list &table, const unsigned char *input, std::int64_t len) {
  std::int64_t p = find_last_key(input, len, "/Root");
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
