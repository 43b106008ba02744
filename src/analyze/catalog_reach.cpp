#include "analyze/catalog_reach.h"

#include "analyze/collect_references.h"
#include "lex/dict_entries.h"

namespace quire {

namespace {

// The catalog entries whose objects Annex F calls document-level.
bool is_document_key(const unsigned char *t, const dict_entry &e) {
  return key_is(t, e, "/ViewerPreferences") || key_is(t, e, "/PageMode") ||
         key_is(t, e, "/Threads") || key_is(t, e, "/OpenAction") || key_is(t, e, "/AcroForm");
}

// 'references_of()' - the distinct references of an object's text.
std::vector<std::int64_t> references_of(const unsigned char *text, std::int64_t len) {
  std::vector<std::int64_t> refs;
  collect_references(text, len, refs, static_cast<std::size_t>(len / 4) + 1);
  return refs;
}

// 'walk_from()' - give the objects that refs reach the flag, depth first in
// reference order. Each object is walked once per flag; references are
// followed out of object texts, never stream data, and the walk stops at
// pages, page tree nodes and the catalog. There is no depth bound: outline
// items and thread beads are chained through /Next and /N, one level per
// item, and a chain of thousands of items is all outline hierarchy. The walk
// keeps its own stack, so a long chain costs heap, not call depth.
void walk_from(const obj_list &table, catalog_reach &reach, std::uint8_t flag, const std::vector<std::int64_t> &refs,
               reference_memo &memo) {
  // A frame names its list by entry index (the memo's lists move as it
  // reads more texts); the bottom frame is refs.
  constexpr std::size_t root = static_cast<std::size_t>(-1);
  struct frame {
    std::size_t entry;
    std::size_t count;
    std::size_t next = 0;
  };
  std::vector<frame> stack;
  stack.push_back(frame{root, refs.size()});
  while (!stack.empty()) {
    frame &f = stack.back();
    if (f.next == f.count) {
      stack.pop_back();
      continue;
    }
    const std::int64_t n = f.entry == root ? refs[f.next] : kept_references(memo, f.entry)[f.next];
    ++f.next;
    const obj_entry *e = find_entry(table, n);
    if (!e || !e->text) continue;
    if (e->is_page || e->is_pages || e->is_catalog) continue;
    std::uint8_t &role = reach.role[entry_index(table, e)];
    if (role & flag) continue;
    role |= flag;
    if (flag == reach_outlines) reach.outline_order.push_back(e->num);
    stack.push_back(frame{entry_index(table, e), memo_references(memo, table, *e).size()});
  }
}

}  // namespace

catalog_reach walk_catalog_entries(const obj_list &table, const obj_entry *catalog) {
  reference_memo memo = make_reference_memo(table);
  return walk_catalog_entries(table, catalog, memo);
}

catalog_reach walk_catalog_entries(const obj_list &table, const obj_entry *catalog, reference_memo &memo) {
  catalog_reach reach;
  reach.role.assign(table.entries.size(), 0);
  if (!catalog || !catalog->text) return reach;

  std::vector<dict_entry> entries;
  const unsigned char *t = catalog->text_bytes();
  if (!split_dict_entries(t, catalog->text_len, entries)) return reach;

  for (const dict_entry &d : entries) {
    if (key_is(t, d, "/Type") || key_is(t, d, "/Pages")) continue;
    if (key_is(t, d, "/PageMode")) reach.outlines_first_page = value_is(t, d, "/UseOutlines");
    std::uint8_t flag = is_document_key(t, d)          ? reach_document
                        : key_is(t, d, "/Outlines") ? reach_outlines
                                                    : reach_other;
    walk_from(table, reach, flag, references_of(t + d.value_pos, d.value_len), memo);
  }
  return reach;
}

}  // namespace quire
