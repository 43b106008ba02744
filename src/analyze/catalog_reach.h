// What the document catalog's entries reach, for the linearized layout
// (ISO 32000-1, Annex F.3, parts 4, 6 and 9).
//
// Annex F puts the catalog together with the document-level objects (those
// that the catalog's /ViewerPreferences, /PageMode, /Threads, /OpenAction and
// /AcroForm values reach) in front of the first page, and the outline
// hierarchy either with the first page (under /PageMode /UseOutlines) or among
// the other objects. What the other entries (/Names, /StructTreeRoot, ...)
// reach is no page's own object: a later page that reaches it too does not
// count it among its objects. build_page_groups turns these reaches into
// classes; analyze_document leaves them in the run's state.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/obj_table.h"
#include "analyze/reference_memo.h"

namespace quire {

// The ways in which an object is reached from the catalog; flags of
// catalog_reach::role.
inline constexpr std::uint8_t reach_document = 1;  // /ViewerPreferences, /PageMode, /Threads, /OpenAction, /AcroForm
inline constexpr std::uint8_t reach_outlines = 2;  // /Outlines
inline constexpr std::uint8_t reach_other = 4;     // any other entry but /Type and /Pages

struct catalog_reach {
  std::vector<std::uint8_t> role;             // by entry index of the table: reach_ flags
  std::vector<std::int64_t> outline_order;    // objects /Outlines reaches, in the order first reached
  bool outlines_first_page = false;           // the last /PageMode is /UseOutlines
};

// 'walk_catalog_entries()' - the reach of every top-level entry of the
// catalog but /Type and /Pages.
//
// table, catalog (in): the object table and its catalog entry (null for
// none). The walk follows references as page attribution does (mark_page_objects): out of object texts, never stream
// data, stopping at pages, page tree nodes and the catalog; unlike page
// attribution it has no depth bound, since outline items and thread beads
// form chains as long as the document has items.
// A catalog that cannot be split into entries is written with /Type and
// /Pages only, so it reaches nothing; so does a missing catalog.
// The second form reads the objects' references through memo (and leaves
// them there for later walks).
catalog_reach walk_catalog_entries(const obj_list &table, const obj_entry *catalog);
catalog_reach walk_catalog_entries(const obj_list &table, const obj_entry *catalog, reference_memo &memo);

}  // namespace quire
