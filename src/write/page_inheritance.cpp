// Inheritable page attributes.
//
// A page tree node may hold /Resources, /MediaBox, /CropBox and /Rotate for
// all pages below it; a page that lacks one of them takes the value of its
// nearest ancestor that has it. The ancestors are found with parent_of, the
// step that the page attribution takes for the inherited /Resources.
#include "write/page_inheritance.h"

#include <cstring>

#include "analyze/resources_text.h"
#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/scan.h"
#include "lex/white_space.h"
#include "write/rewrite_references.h"

namespace quire {

namespace {

// 'usable_value()' - the value of /key at the top level of e's text when it
// is an array, a number or a reference.
attribute_value usable_value(const obj_entry &e, const char *key) {
  const unsigned char *t = e.text_bytes();
  if (!t) return {};
  std::int64_t k = find_name_top(t, e.text_len, 0, e.text_len, key);
  if (k < 0) return {};
  std::int64_t v =
      skip_ws_comments(t, e.text_len, k + 1 + static_cast<std::int64_t>(std::strlen(key)));
  if (v >= e.text_len) return {};
  unsigned char c = t[v];
  if (c != '[' && !is_digit(c) && c != '+' && c != '-' && c != '.') return {};
  std::int64_t end = value_end(t, e.text_len, v);
  if (end < 0) return {};
  return {t + v, end - v};
}

// 'memo_node()' - the memo's record of an ancestor, with its parent looked up.
inheritance_memo::node &memo_node(const obj_list &table, const obj_entry *e,
                                  inheritance_memo &memo) {
  std::int32_t &s = memo.slot[entry_index(table, e)];
  if (s < 0) {
    s = static_cast<std::int32_t>(memo.nodes.size());
    memo.nodes.emplace_back();
  }
  inheritance_memo::node &m = memo.nodes[static_cast<std::size_t>(s)];
  if (!m.parent_known) {
    m.parent = parent_of(table, *e);
    m.parent_known = true;
  }
  return m;
}

}  // namespace

inheritance_memo make_inheritance_memo(const obj_list &table, const std::int32_t *map,
                                       std::int64_t max_old) {
  inheritance_memo memo;
  memo.map = map;
  memo.max_old = max_old;
  memo.slot.assign(table.entries.size(), -1);
  return memo;
}

const byte_buf *inherited_resources(const obj_list &table, const obj_entry &page,
                                    inheritance_memo &memo) {
  const obj_entry *ancestor = parent_of(table, page);
  for (int step = 0; step < max_parent_steps && ancestor; ++step) {
    inheritance_memo::node &m = memo_node(table, ancestor, memo);
    if (!m.resources_known) {
      const text_copy r = own_resources_text(table, ancestor);
      m.has_resources = static_cast<bool>(r);
      if (r) m.resources = rewrite_references(r.data(), r.len, memo.map, memo.max_old);
      m.resources_known = true;
    }
    if (m.has_resources) return &m.resources;
    ancestor = m.parent;
  }
  return nullptr;
}

namespace {

// 'attribute_from()' - the value for one key that the ancestors from
// ancestor on give (see inherited_attributes).
attribute_value attribute_from(const obj_list &table, const obj_entry *ancestor, int key, inheritance_memo &memo) {
  for (int step = 0; step < max_parent_steps && ancestor; ++step) {
    inheritance_memo::node &m = memo_node(table, ancestor, memo);
    if (!m.value_known[key]) {
      m.value[key] = usable_value(*ancestor, inherited_keys[key]);
      m.value_known[key] = true;
    }
    if (m.value[key].data) return m.value[key];
    ancestor = m.parent;
  }
  return {};
}

}  // namespace

void inherited_attributes(const obj_list &table, const obj_entry &page, inheritance_memo &memo,
                          attribute_value (&values)[inherited_key_count]) {
  const obj_entry *parent = parent_of(table, page);
  if (!memo.last_known || memo.last_parent != parent) {
    for (int key = 0; key < inherited_key_count; ++key)
      memo.last_values[key] = attribute_from(table, parent, key, memo);
    memo.last_parent = parent;
    memo.last_known = true;
  }
  for (int key = 0; key < inherited_key_count; ++key) values[key] = memo.last_values[key];
}

}  // namespace quire
