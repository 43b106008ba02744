// The pages in document order: a depth-first walk of the page tree in /Kids
// order (ISO 32000-1, 7.7.3.2), with fallbacks to the objects' /Type flags
// for documents whose tree is missing or yields nothing.
#include <unordered_map>

#include "analyze/page_tree.h"
#include "core/error.h"
#include "lex/char_class.h"
#include "lex/digits.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

constexpr std::uint8_t node_walked = 1;
constexpr std::uint8_t page_listed = 2;

// 'list_page()' - append a page unless it is listed already or the list is full.
void list_page(page_walk &walk, const obj_entry &e) {
  std::uint8_t &seen = walk.seen[entry_index(walk.table, &e)];
  if (seen & page_listed) return;
  if (walk.page_list.size() >= static_cast<std::size_t>(max_pages)) return;
  walk.page_list.push_back(e.num);
  seen |= page_listed;
}

// 'read_kids()' - the object numbers of the node's /Kids array, in order: an
// element is "N G R", or a bare number (then the number after it is taken as
// its generation). At most (len div 4) + 1 kids. Sets walk.inline_kid and
// returns nothing when an element is an inline dictionary.
std::vector<std::int64_t> read_kids(page_walk &walk, const obj_entry &e) {
  std::vector<std::int64_t> kids;
  const unsigned char *t = e.text_bytes();
  const std::int64_t len = e.text_len;
  const std::size_t room = static_cast<std::size_t>(len / 4) + 1;

  std::int64_t k = find_name(t, len, 0, len, "Kids");
  if (k < 0) return kids;
  std::int64_t i = skip_pdf_ws(t, len, k + 5);
  if (i >= len || t[i] != '[') return kids;

  for (++i; i < len && kids.size() < room;) {
    i = skip_pdf_ws(t, len, i);
    if (i >= len || t[i] == ']') break;
    if (t[i] == '<' && i + 1 < len && t[i + 1] == '<') {
      walk.inline_kid = true;
      kids.clear();
      return kids;
    }
    if (!is_digit(t[i])) {
      ++i;
      continue;
    }
    std::int64_t v = parse_int_at(t, len, &i);
    if (v < 0) {  // a digit run beyond the integer range: no kid
      i = digits_end(t, len, i);
      continue;
    }
    (void)parse_int_at(t, len, &i);  // the generation, not used
    i = skip_pdf_ws(t, len, i);
    if (i < len && t[i] == 'R') ++i;
    if (v >= 1) kids.push_back(v);
  }
  return kids;
}

}  // namespace

// 'resolve_pages_tree_rec()' - walk one node of the page tree.
//
// A page is listed at its first place only and a /Pages node is walked only
// once, so a tree that names a subtree many times (or itself) costs no more
// than one that does not; a tree without repeated nodes is walked exactly as
// a plain recursive walk would.
void resolve_pages_tree_rec(page_walk &walk, std::int64_t n, int depth) {
  if (depth >= max_tree_depth) return;
  const obj_entry *e = find_entry(walk.table, n);
  if (!e || !e->text) return;

  if (e->is_page) {
    list_page(walk, *e);
    return;
  }
  if (!e->is_pages) return;  // neither page nor node: ignored

  std::uint8_t &seen = walk.seen[entry_index(walk.table, e)];
  if (seen & node_walked) return;
  seen |= node_walked;

  for (std::int64_t kid : read_kids(walk, *e)) {
    resolve_pages_tree_rec(walk, kid, depth + 1);
    if (walk.inline_kid) return;
  }
}

// 'assign_page_indexes()' - each page's entry records its place in page_list.
void assign_page_indexes(obj_list &table, const std::vector<std::int64_t> &page_list) {
  std::unordered_map<std::int64_t, std::int32_t> place;
  place.reserve(page_list.size());
  for (std::size_t i = 0; i < page_list.size(); ++i)
    place[page_list[i]] = static_cast<std::int32_t>(i);  // a later place wins
  for (obj_entry &e : table.entries) {
    auto it = place.find(e.num);
    if (it != place.end()) e.page_index = it->second;
  }
}

// 'build_page_list()' - the pages in document order and their indexes.
bool build_page_list(run_state &run) {
  obj_list &table = run.table;
  run.pages_root = nullptr;
  run.page_list.clear();
  run.page_count = 0;

  // Root from the catalog's /Pages.
  const obj_entry *cat = run.catalog_entry;
  if (cat && cat->text) {
    std::int64_t k = find_name(cat->text_bytes(), cat->text_len, 0, cat->text_len, "Pages");
    if (k >= 0) {
      std::int64_t pos = k + 6;
      std::int64_t n = parse_int_at(cat->text_bytes(), cat->text_len, &pos);
      if (n >= 1) run.pages_root = find_entry(table, n);
    }
  }

  // Root from the flags.
  if (!run.pages_root) {
    for (obj_entry &e : table.entries) {
      if (e.is_pages) {
        run.pages_root = &e;
        break;
      }
    }
  }

  page_walk walk{table, run.page_list, std::vector<std::uint8_t>(table.entries.size(), 0)};
  if (run.pages_root) {
    resolve_pages_tree_rec(walk, run.pages_root->num, 0);
    if (walk.inline_kid) {
      run.page_list.clear();
      set_error(error_kind::inline_page_kids, run.input_path);
      return false;
    }
  }

  // Fallback: every page-typed object in table order.
  if (run.page_list.empty()) {
    for (const obj_entry &e : table.entries) {
      if (!e.is_page) continue;
      const obj_entry *first = find_entry(table, e.num);  // a number's pages share its first entry
      list_page(walk, *first);
    }
  }

  run.page_count = static_cast<std::int32_t>(run.page_list.size());
  if (run.page_count == 0) {
    set_error(error_kind::no_pages, run.input_path, run.page_count);
    return false;
  }
  assign_page_indexes(table, run.page_list);
  return true;
}

}  // namespace quire
