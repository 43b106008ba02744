// The pages in document order: a depth-first walk of the page tree in /Kids
// order (ISO 32000-1, 7.7.3.2), with fallbacks to the objects' /Type flags
// for documents whose tree is missing or yields nothing.
//
// A kid is taken as readers take it: a node when it has /Kids, a page when
// it is a dictionary without them (whatever its /Type says, or without
// one), and a page that cannot be read when it is missing or no dictionary.
// Such a page is never left out in silence: the run fails, or an empty page
// takes its place when the caller asks for that.
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "analyze/page_tree.h"
#include "core/error.h"
#include "lex/char_class.h"
#include "lex/decoded_names.h"
#include "lex/dict_entries.h"
#include "lex/digits.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

constexpr std::uint8_t node_walked = 1;
constexpr std::uint8_t page_listed = 2;
constexpr std::uint8_t unreadable_listed = 4;

// The size of a page that inherits none: US Letter.
constexpr const char *letter_box = "[0 0 612 792]";

// 'list_slot()' - whether a page may take the next place of the list: it is
// not full.
bool list_slot(const page_walk &walk) { return walk.page_list.size() < static_cast<std::size_t>(max_pages); }

// 'list_page()' - append a page unless it is listed already or the list is
// full; parent is the node whose /Kids name it (0 for none).
void list_page(page_walk &walk, const obj_entry &e, std::int64_t parent) {
  const std::size_t i = entry_index(walk.table, &e);
  std::uint8_t &seen = walk.seen[i];
  if (seen & page_listed) return;
  if (!list_slot(walk)) return;
  walk.page_list.push_back(e.num);
  seen |= page_listed;
  walk.parent[i] = parent;
}

// 'list_unreadable()' - append a page that the node parent names as number
// n but that cannot be read (e is its entry, or null when there is none),
// once, at its first place.
void list_unreadable(page_walk &walk, std::int64_t n, const obj_entry *e, std::int64_t parent) {
  if (e) {
    std::uint8_t &seen = walk.seen[entry_index(walk.table, e)];
    if (seen & unreadable_listed) return;
    if (!list_slot(walk)) return;
    seen |= unreadable_listed;
  } else {
    if (walk.missing.count(n)) return;
    if (!list_slot(walk)) return;
    walk.missing.insert(n);
  }
  walk.unreadable.push_back({walk.page_list.size(), n, e != nullptr, parent});
  walk.page_list.push_back(n);  // held until the slot is filled or the run fails
}

// 'is_dictionary()' - whether the entry is a dictionary object: its text
// opens with "<<" (after white-space and comments) and it has no stream.
bool is_dictionary(const obj_entry &e) {
  if (!e.text || e.has_stream) return false;
  const unsigned char *t = e.text_bytes();
  const std::int64_t i = skip_ws_comments(t, e.text_len, 0);
  return i + 1 < e.text_len && t[i] == '<' && t[i + 1] == '<';
}

// 'kids_key()' - where the /Kids key of the text stands (names decoded):
// anywhere in a /Pages-typed node, at the top level in any other object
// (so that a page's form field with /Kids does not make it a node). -1 when
// there is none.
std::int64_t kids_key(const obj_entry &e, const decoded_text &d) {
  return e.is_pages ? find_name(d.data(), d.len(), 0, d.len(), "Kids")
                    : find_name_top(d.data(), d.len(), 0, d.len(), "Kids");
}

// 'read_kids()' - the object numbers of the /Kids array whose key stands at
// k in t, in order: an element is "N G R", or a bare number (then the number
// after it is taken as its generation). At most (len div 4) + 1 kids. Sets
// walk.inline_kid and returns nothing when an element is an inline
// dictionary.
std::vector<std::int64_t> read_kids(page_walk &walk, const unsigned char *t, std::int64_t len,
                                    std::int64_t k) {
  std::vector<std::int64_t> kids;
  const std::size_t room = static_cast<std::size_t>(len / 4) + 1;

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

// 'walk_node()' - the node numbered n at the given depth; parent is the node
// whose /Kids name it, 0 for the root.
void walk_node(page_walk &walk, std::int64_t n, int depth, std::int64_t parent) {
  if (depth >= max_tree_depth) return;
  const obj_entry *e = find_entry(walk.table, n);
  const bool root = depth == 0;

  // A kid that is missing, or no dictionary, is a page that cannot be read;
  // so is the catalog, which cannot be a page of its own document. A root
  // of that kind gives no page (the fallback below looks for them).
  if (!e || !e->text || (!e->is_page && !is_dictionary(*e)) || e == walk.catalog) {
    if (!root) list_unreadable(walk, n, e && e->text ? e : nullptr, parent);
    return;
  }
  if (e->is_page) {
    list_page(walk, *e, parent);
    return;
  }

  const decoded_text d(e->text_bytes(), e->text_len);
  const std::int64_t k = kids_key(*e, d);
  if (k < 0) {
    if (!root) list_page(walk, *e, parent);  // a dictionary without /Kids under a node
    return;
  }

  const std::size_t i = entry_index(walk.table, e);
  if (walk.seen[i] & node_walked) return;
  walk.seen[i] |= node_walked;
  walk.parent[i] = parent;

  for (std::int64_t kid : read_kids(walk, d.data(), d.len(), k)) {
    walk_node(walk, kid, depth + 1, n);
    if (walk.inline_kid) return;
  }
}

// 'inherited_box()' - the /MediaBox value (an array or a reference) of the
// nearest node above a page listed by parent, along the walk's steps, or
// US Letter when none has one.
std::string inherited_box(const page_walk &walk, std::int64_t parent) {
  for (int step = 0; step < max_tree_depth && parent > 0; ++step) {
    const obj_entry *node = find_entry(walk.table, parent);
    if (!node || !node->text) break;
    const decoded_text d(node->text_bytes(), node->text_len);
    const std::int64_t k = find_name_top(d.data(), d.len(), 0, d.len(), "MediaBox");
    if (k >= 0) {
      const std::int64_t v = skip_ws_comments(d.data(), d.len(), k + 9);
      const std::int64_t end = value_end(d.data(), d.len(), v);
      if (end > v && (d.data()[v] == '[' || is_digit(d.data()[v])))
        return std::string(reinterpret_cast<const char *>(d.data() + v), static_cast<std::size_t>(end - v));
    }
    parent = walk.parent[entry_index(walk.table, node)];
  }
  return letter_box;
}

// 'empty_page()' - the entry of an empty page numbered n in place of an
// unreadable one.
obj_entry empty_page(std::int64_t n, const std::string &box, std::int64_t parent) {
  const std::string text = "<< /Type /Page /MediaBox " + box + " >>";
  obj_entry e;
  e.num = n;
  e.text = extract_dict_text(reinterpret_cast<const unsigned char *>(text.data()), 0,
                             static_cast<std::int64_t>(text.size()), &e.text_len);
  if (!e.text) throw std::bad_alloc();
  e.is_page = 1;
  e.tree_parent = parent;
  return e;
}

}  // namespace

// 'resolve_pages_tree_rec()' - walk the tree below the node (or page)
// numbered n, which stands at the given depth.
//
// A page is listed at its first place only and a node is walked only once,
// so a tree that names a subtree many times (or itself) costs no more than
// one that does not; a tree without repeated nodes is walked exactly as a
// plain recursive walk would.
void resolve_pages_tree_rec(page_walk &walk, std::int64_t n, int depth) { walk_node(walk, n, depth, 0); }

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

namespace {

// 'mark_walked()' - what the walk found, in the entries: each listed page
// is a page, each walked node a node, and both know the node that listed
// them (parent_of follows these steps).
void mark_walked(obj_list &table, const page_walk &walk) {
  for (std::size_t i = 0; i < table.entries.size(); ++i) {
    obj_entry &e = table.entries[i];
    if (walk.seen[i] & page_listed) {
      e.is_page = 1;
      e.is_pages = 0;
      e.tree_parent = walk.parent[i];
    } else if (walk.seen[i] & node_walked) {
      e.is_pages = 1;
      e.tree_parent = walk.parent[i];
    }
  }
}

// 'replace_unreadable()' - an empty page in each unreadable page's place:
// under the page's own number when no object has it, else under a new
// number (the object that has it is no page, and may serve as something
// else). The table grows: its entries move.
void replace_unreadable(run_state &run, const page_walk &walk) {
  obj_list &table = run.table;
  std::int64_t next = max_object_number(table) + 1;
  for (const unreadable_slot &u : walk.unreadable) {
    const std::int64_t n = u.exists ? next++ : u.num;
    obj_list_push(table, empty_page(n, inherited_box(walk, u.parent), u.parent));
    run.page_list[u.slot] = n;
    run.report.replaced_page_numbers.push_back(static_cast<std::int32_t>(u.slot) + 1);
  }
  run.report.replaced_pages = static_cast<std::int32_t>(walk.unreadable.size());
}

// 'pages_key_root()' - the entry that the catalog's /Pages names, or null.
obj_entry *pages_key_root(obj_list &table, const obj_entry *cat) {
  if (!cat || !cat->text) return nullptr;
  const decoded_text d(cat->text_bytes(), cat->text_len);
  const std::int64_t k = find_name(d.data(), d.len(), 0, d.len(), "Pages");
  if (k < 0) return nullptr;
  std::int64_t pos = k + 6;
  const std::int64_t n = parse_int_at(d.data(), d.len(), &pos);
  return n >= 1 ? find_entry(table, n) : nullptr;
}

}  // namespace

// 'build_page_list()' - the pages in document order and their indexes.
bool build_page_list(run_state &run) {
  obj_list &table = run.table;
  run.pages_root = nullptr;
  run.page_list.clear();
  run.page_count = 0;

  // Root from the catalog's /Pages, else from the flags.
  run.pages_root = pages_key_root(table, run.catalog_entry);
  if (!run.pages_root) {
    for (obj_entry &e : table.entries) {
      if (e.is_pages) {
        run.pages_root = &e;
        break;
      }
    }
  }

  const std::size_t count = table.entries.size();
  page_walk walk{table, run.catalog_entry, run.page_list, std::vector<std::uint8_t>(count, 0),
                 std::vector<std::int64_t>(count, -1)};
  if (run.pages_root) {
    resolve_pages_tree_rec(walk, run.pages_root->num, 0);
    if (walk.inline_kid) {
      run.page_list.clear();
      set_error(error_kind::inline_page_kids, run.input_path);
      return false;
    }
    mark_walked(table, walk);
  }

  // Fallback: every page-typed object in table order.
  if (run.page_list.empty()) {
    for (const obj_entry &e : table.entries) {
      if (!e.is_page) continue;
      const obj_entry *first = find_entry(table, e.num);  // a number's pages share its first entry
      list_page(walk, *first, -1);
    }
  }

  run.page_count = static_cast<std::int32_t>(run.page_list.size());
  if (run.page_count == 0) {
    set_error(error_kind::no_pages, run.input_path, run.page_count);
    return false;
  }

  // Pages the tree names that cannot be read.
  if (!walk.unreadable.empty()) {
    if (!run.options.replace_unreadable_pages) {
      set_error(error_kind::unreadable_pages, static_cast<int>(walk.unreadable.size()), run.page_count,
                run.input_path);
      return false;
    }
    const std::size_t cat = run.catalog_entry ? entry_index(table, run.catalog_entry) : count;
    const std::size_t root = run.pages_root ? entry_index(table, run.pages_root) : count;
    replace_unreadable(run, walk);
    run.catalog_entry = cat < count ? &table.entries[cat] : nullptr;
    run.pages_root = root < count ? &table.entries[root] : nullptr;
  }
  assign_page_indexes(table, run.page_list);
  return true;
}

}  // namespace quire
