// The document catalog and the page tree (ISO 32000-1, 7.7.2 and 7.7.3).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_set>
#include <vector>

#include "analyze/obj_table.h"
#include "analyze/run_state.h"

namespace quire {

inline constexpr int max_tree_depth = 33;  // nodes this far below the root are not looked at

// 'find_catalog()' - choose the catalog: the target of the /Root of the
// newest trailer (trailer[0, trailer_len), the dictionary the
// cross-reference data gives, when there is one) when it is usable, else of
// the last /Root of the input when that is, else the first object typed
// /Catalog. May move the catalog flag from that typed object to the /Root
// target. Returns the chosen entry, or null.
obj_entry *find_catalog(obj_list &table, const unsigned char *input, std::int64_t len,
                        const unsigned char *trailer = nullptr, std::int64_t trailer_len = 0);

// A page that the tree names but that cannot be read: its place in
// page_list, the number the tree gives it, whether an object (no
// dictionary) has that number, and the node that names it.
struct unreadable_slot {
  std::size_t slot;
  std::int64_t num;
  bool exists;
  std::int64_t parent;
};

// State of one walk of the page tree: each node is walked at most once and
// each page listed at most once, at its first place.
struct page_walk {
  const obj_list &table;
  const obj_entry *catalog;            // never a page or node of the tree
  std::vector<std::int64_t> &page_list;
  std::vector<std::uint8_t> seen;      // per entry: 1 node walked, 2 page listed, 4 listed unreadable
  std::vector<std::int64_t> parent;    // per entry: the node that listed it (0: the root), -1 none
  std::vector<unreadable_slot> unreadable = {};  // in page order
  std::unordered_set<std::int64_t> missing = {};  // numbers without an object, listed already
  bool inline_kid = false;             // a /Kids element was an inline dictionary
};

// 'resolve_pages_tree_rec()' - walk the node (or page) numbered n at the
// given depth, appending pages to walk.page_list in /Kids order. A kid with
// /Kids is a node; a dictionary without them is a page; a kid that is
// missing, no dictionary or the catalog is a page that cannot be read,
// listed in walk.unreadable as well.
void resolve_pages_tree_rec(page_walk &walk, std::int64_t n, int depth);

// 'build_page_list()' - find the page tree root (from the catalog's /Pages,
// else the first /Pages-typed object), walk it into run.page_list, fall back
// to every /Page-typed object when that gives no page, and set page indexes.
// The entries the walk reached are marked: a listed page gets is_page, a
// walked node is_pages, and both their tree_parent.
// run: table, catalog_entry, options (in); pages_root, page_list,
// page_count, the entries' page_index and flags, report.replaced_pages
// (out). Returns false with the message set when a /Kids array holds an
// inline dictionary, when no page is found, or when a page the tree names
// cannot be read and options.replace_unreadable_pages is not set (when it is,
// an empty page takes each such place and the table grows).
bool build_page_list(run_state &run);

// 'assign_page_indexes()' - every entry whose number stands in page_list
// gets its position there (the later one for a number listed twice).
void assign_page_indexes(obj_list &table, const std::vector<std::int64_t> &page_list);

}  // namespace quire
