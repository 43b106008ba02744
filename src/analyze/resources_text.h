// The resource dictionary of a page (ISO 32000-1, 7.8.3), its own or the one
// it inherits from its ancestors in the page tree (7.7.3.4).
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/obj_table.h"

namespace quire {

inline constexpr int max_parent_steps = 32;  // ancestors looked at for inherited attributes

// 'parent_of()' - the entry's parent in the page tree: the node through
// which the page tree walk reached it (null for the root); for an entry the
// walk did not reach, the object that its /Parent names (the first /Parent
// anywhere in its text, followed by an object number). Null when there is
// none. The one step of every walk up the page tree for what a page
// inherits: a /Parent that names some other object than the node listing
// the page does not lead the look-up astray.
const obj_entry *parent_of(const obj_list &table, const obj_entry &e);

// 'own_resources_text()' - a copy of the entry's /Resources dictionary: the
// inline one, or the dictionary object it references. Empty when the entry
// is null, has no text, no /Resources key, or its value gives no dictionary.
text_copy own_resources_text(const obj_list &table, const obj_entry *e);

// 'inherited_resources_text()' - a copy of the /Resources dictionary that
// applies to the entry: its own, else that of the nearest of up to 32
// ancestors (by parent_of) that has one. Empty when there is none.
text_copy inherited_resources_text(const obj_list &table, const obj_entry *e);

// Answers of the /Parent and /Resources look-ups per entry, so that a pass
// over many pages reads each ancestor's text once, however many pages share
// it. Valid while the table does not change.
struct resources_memo {
  struct node {
    std::int8_t parent_known = 0;
    std::int8_t refs_known = 0;
    const obj_entry *parent = nullptr;      // the object /Parent names, or null
    bool has_resources = false;             // own_resources_text would give a dictionary
    std::vector<std::int64_t> refs;         // the first 64 references of that dictionary
  };
  std::vector<node> nodes;  // by entry index
};

// 'make_resources_memo()' - an empty memo for the table.
resources_memo make_resources_memo(const obj_list &table);

// 'inherited_resources_refs()' - the distinct references (at most 64, in text
// order) of the /Resources dictionary that the entry inherits, as
// collect_references gives them for inherited_resources_text's copy; empty
// when it inherits none. Meant for entries without /Resources of their own.
const std::vector<std::int64_t> &inherited_resources_refs(const obj_list &table,
                                                          const obj_entry *e,
                                                          resources_memo &memo);

}  // namespace quire
