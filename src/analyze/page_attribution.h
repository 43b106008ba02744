// Page attribution: which pages use each object (ISO 32000-1, Annex F.4),
// recorded in the objects' used_by lists.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/obj_table.h"
#include "analyze/reference_memo.h"

namespace quire {

inline constexpr int max_reference_depth = 201;  // nothing this many references away is marked

// 'mark_page_objects()' - mark object n and what it references for page p.
//
// Follows references out of object texts (dictionaries and other bodies,
// never stream data), stopping at other pages, page tree nodes and the
// catalog, at a mark this page has made already (below depth 0) and at
// depth 201. At depth 0 (the page object itself) the reference that is the
// value of the page's own /Thumb is not followed: thumbnail images are not
// needed to display the page.
// Within each pass (the direct walks, then the inherited pass) calls must
// come in rising page order: that keeps the "already marked" test constant.
void mark_page_objects(obj_list &table, std::int64_t n, std::int32_t p, int depth);

// 'mark_page_objects()' - as above, with the references of every object but
// the page kept in memo for every later page that reaches the object.
void mark_page_objects(obj_list &table, std::int64_t n, std::int32_t p, int depth, reference_memo &memo);

// 'end_direct_marks()' - close the pass of direct walks: the marks made so far
// become each entry's sorted prefix (see mark_state).
void end_direct_marks(obj_list &table);

// 'has_page_mark()' - whether the entry's used_by holds page p.
bool has_page_mark(obj_entry &e, std::int32_t p);

// 'mark_inherited_resources()' - the inherited pass: for every page without a
// /Resources key, mark for it what the /Resources dictionary it inherits
// through /Parent references (the first 64 references). Ends the direct pass
// first (end_direct_marks).
void mark_inherited_resources(obj_list &table, const std::vector<std::int64_t> &page_list,
                              std::int32_t page_count, reference_memo &memo);

// 'attribute_pages()' - the direct walk of every page in page order, then
// the inherited pass.
void attribute_pages(obj_list &table, const std::vector<std::int64_t> &page_list,
                     std::int32_t page_count, reference_memo &memo);

}  // namespace quire
