// Page groups, object classes and renumbering: where each object goes in the
// linearized file and which number it carries there.
#pragma once

#include "analyze/run_state.h"
#include "write/output_state.h"

namespace quire {

// 'build_page_groups()' - sort every object of the table into the first
// page's group, a later page's group, the shared objects or the other
// objects, and number them.
//
// run (in): the analysed document (object table with used_by, page_list,
// catalog_entry, pages_root). out (out): page_groups, rest_list, shared_list,
// other_list, doc_list, the outline hierarchy, new_num, max_old, lin_num
// and total_size.
//
// The main cross-reference section gets the numbers 1 to lin_num - 1 (later
// pages, shared objects, other objects); the first-page section lin_num to
// total_size - 1 (linearization dictionary, catalog, document-level objects,
// hint stream, first page). A catalog with no entries beyond /Type and /Pages
// has no document-level objects and no outlines: the hint stream is then
// lin_num + 2 and the first page starts at lin_num + 3.
//
// Returns false with the message set when the document has no catalog or no
// usable page tree root, or when an object number exceeds 8388607.
bool build_page_groups(run_state &run, output_state &out);

}  // namespace quire
