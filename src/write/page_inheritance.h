// What a page inherits from the page tree (ISO 32000-1, 7.7.3.4): /Resources,
// /MediaBox, /CropBox and /Rotate, looked up through /Parent and answered
// from a memo, so that the ancestors' texts are read once however many pages
// share them.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "analyze/obj_table.h"
#include "core/byte_buf.h"

namespace quire {

// The inheritable attributes other than /Resources, in the order in which
// they are written into a page.
inline constexpr int inherited_key_count = 3;
inline constexpr const char *inherited_keys[inherited_key_count] = {"MediaBox", "CropBox",
                                                                    "Rotate"};

// A value found in an ancestor's text: its bytes as they stand there.
struct attribute_value {
  const unsigned char *data = nullptr;  // into the ancestor's text, not owned
  std::int64_t len = 0;
};

// The answers known so far about the page tree's ancestors, each looked up
// once. Valid while the table does not change.
struct inheritance_memo {
  struct node {
    bool parent_known = false;
    const obj_entry *parent = nullptr;    // the object its /Parent names, or null
    bool resources_known = false;
    bool has_resources = false;           // its own /Resources gives a dictionary
    byte_buf resources;                   // that dictionary, references renumbered
    bool value_known[inherited_key_count] = {};
    attribute_value value[inherited_key_count];
  };
  const std::int32_t *map = nullptr;     // renumbering of the resources' references
  std::int64_t max_old = 0;
  std::vector<std::int32_t> slot;        // by entry index: index into nodes, or -1
  std::deque<node> nodes;                // stable: callers hold pointers into it
  // What inherited_attributes found last, for the pages of the same parent
  // that mostly follow one another.
  const obj_entry *last_parent = nullptr;
  bool last_known = false;
  attribute_value last_values[inherited_key_count];
};

// 'make_inheritance_memo()' - an empty memo for the table; the resources it
// hands out are renumbered with map (max_old its last index).
inheritance_memo make_inheritance_memo(const obj_list &table, const std::int32_t *map,
                                       std::int64_t max_old);

// 'inherited_resources()' - the /Resources dictionary of the page's nearest
// ancestor (through /Parent, at most 32 steps) that has one, renumbered; null
// when none has. The page's own /Resources is not looked at.
const byte_buf *inherited_resources(const obj_list &table, const obj_entry &page,
                                    inheritance_memo &memo);

// 'inherited_attributes()' - for every key of inherited_keys, the value of
// the page's nearest ancestor (through /Parent, at most 32 steps) whose
// top-level entry for the key is an array, a number or a reference; an
// ancestor whose entry holds anything else is passed over. Empty (null
// data) when none gives one. The page's own text is not looked at; its
// parent is looked up once for all keys.
void inherited_attributes(const obj_list &table, const obj_entry &page, inheritance_memo &memo,
                          attribute_value (&values)[inherited_key_count]);

}  // namespace quire
