// Choosing the document catalog. The trailer's /Root names it: that of the
// newest trailer the cross-reference data leads to, or, without one, the
// last /Root of the file, which belongs to the newest trailer or
// cross-reference stream dictionary of an incrementally updated file
// (ISO 32000-1, 7.5.6).
#include "analyze/last_key.h"
#include "analyze/page_tree.h"
#include "lex/decoded_names.h"
#include "lex/scan.h"
#include "lex/top_level_value.h"

namespace quire {

namespace {

// 'usable()' - the object numbered n when it can be a catalog: it exists,
// has text and carries no stream. Null otherwise.
obj_entry *usable(obj_list &table, std::int64_t n) {
  if (n < 1) return nullptr;
  obj_entry *t = find_entry(table, n);
  if (!t || !t->text || t->has_stream) return nullptr;
  return t;
}

// 'root_target()' - the usable object named by the /Root of the newest
// trailer that the cross-reference data gives (trailer[0, trailer_len),
// when there is one), else by the last /Root of the input. Null otherwise.
obj_entry *root_target(obj_list &table, const unsigned char *input, std::int64_t len,
                       const unsigned char *trailer, std::int64_t trailer_len) {
  if (trailer && trailer_len > 0) {
    const decoded_text d(trailer, trailer_len);
    const key_value root = top_level_value(d.data(), d.len(), "Root");
    std::int64_t pos = root.from;
    if (root.found) {
      if (obj_entry *t = usable(table, parse_int_at(d.data(), d.len(), &pos))) return t;
    }
  }
  std::int64_t p = find_last_key(input, len, "/Root");
  if (p < 0) return nullptr;
  std::int64_t pos = p + 5;
  return usable(table, parse_int_at(input, len, &pos));
}

}  // namespace

// 'find_catalog()' - the /Root target, or the first /Catalog-typed object.
obj_entry *find_catalog(obj_list &table, const unsigned char *input, std::int64_t len, const unsigned char *trailer,
                        std::int64_t trailer_len) {
  obj_entry *flagged = nullptr;
  for (obj_entry &e : table.entries) {
    if (e.is_catalog) {
      flagged = &e;
      break;
    }
  }

  obj_entry *t = root_target(table, input, len, trailer, trailer_len);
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
