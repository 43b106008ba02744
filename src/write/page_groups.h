// Page groups and object classes: which part of the linearized file each
// object of the input belongs to.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/run_state.h"

namespace quire {

// A growable list of signed 64-bit values: object numbers of a page's group,
// or shared-object identifiers of a page.
struct page_group {
  std::vector<std::int64_t> vals;
  std::int32_t count() const { return static_cast<std::int32_t>(vals.size()); }
};

// 'pg_push()' - append one value.
inline void pg_push(page_group &g, std::int64_t v) { g.vals.push_back(v); }

// The classes of the input's objects, by old object number, each list in the
// order its objects are written. The catalog is in none of them.
struct page_classes {
  std::vector<page_group> page_groups;    // one per page, page order; each starts with its page object
  std::vector<std::int64_t> shared_list;  // used by two or more later pages
  std::vector<std::int64_t> other_list;   // the rest; the page tree root first
  std::vector<std::int64_t> doc_list;     // document-level objects, after the catalog
  // The outline hierarchy, in the order the walk from /Outlines first reached
  // it; with /PageMode /UseOutlines it is part of the first page.
  std::vector<std::int64_t> outline_list;
  bool outlines_first_page = false;
  std::int64_t max_old = 0;               // largest old object number
};

// 'build_page_groups()' - sort every object of the table into the first
// page's group, a later page's group, the shared objects, the document-level
// objects, the outline hierarchy or the other objects.
//
// run (in): the analysed document (object table with used_by, page_list,
// catalog_entry, pages_root, catalog reach). groups (out).
//
// Returns false with the message set when the document has no catalog or no
// usable page tree root, or when an object number exceeds 8388607.
bool build_page_groups(const run_state &run, page_classes &groups);

}  // namespace quire
