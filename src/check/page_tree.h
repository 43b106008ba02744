// The document's pages in order, read from the page tree (ISO 32000-1,
// 7.7.3) through the cross-reference data: each page's object number and
// the node whose /Resources it inherits.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_fault.h"
#include "check/object_reader.h"

namespace quire {

struct page_tree {
  std::int64_t catalog = -1;
  std::int64_t root = -1;      // the catalog's /Pages
  std::int64_t outlines = -1;  // the catalog's /Outlines, when it is a reference
  std::vector<std::int64_t> pages;
  // Per page: the node whose /Resources value it inherits, or -1 when it
  // has its own (or none is given on the way to it).
  std::vector<std::int64_t> resources_from;
  std::vector<std::int64_t> nodes;  // the page tree nodes met, root first
  // Per page: the references of its entries but /Parent and /Thumb, page k's
  // being refs[refs_begin[k], refs_begin[k + 1]).
  std::vector<std::int64_t> refs;
  std::vector<std::int64_t> refs_begin;
};

// 'read_page_tree()' - the pages under the catalog numbered catalog, at
// most max_pages of them. Faults for what cannot be read; false when no
// page list can be made.
bool read_page_tree(object_reader &reader, std::int64_t catalog, std::int64_t max_pages, page_tree &tree,
                    fault_list &out);

}  // namespace quire
