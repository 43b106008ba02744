// Resource dictionaries of pages, own and inherited.
#include "analyze/resources_text.h"

#include "analyze/collect_references.h"
#include "lex/char_class.h"
#include "lex/dict_text.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

constexpr std::size_t max_inherited_refs = 64;

// 'memo_node()' - the memo's record of an entry, with its parent looked up.
resources_memo::node &memo_node(const obj_list &table, const obj_entry *e, resources_memo &memo) {
  resources_memo::node &m = memo.nodes[entry_index(table, e)];
  if (!m.parent_known) {
    m.parent = parent_of(table, *e);
    m.parent_known = 1;
  }
  return m;
}

}  // namespace

// 'parent_of()' - the node that listed the entry, or what its /Parent names.
const obj_entry *parent_of(const obj_list &table, const obj_entry &e) {
  if (e.tree_parent >= 0) return e.tree_parent == 0 ? nullptr : find_entry(table, e.tree_parent);
  if (!e.text) return nullptr;
  const unsigned char *t = e.text_bytes();
  const std::int64_t k = find_name(t, e.text_len, 0, e.text_len, "Parent");
  if (k < 0) return nullptr;
  std::int64_t i = k + 7;
  const std::int64_t v = parse_int_at(t, e.text_len, &i);
  if (v < 1) return nullptr;
  return find_entry(table, v);
}

// 'own_resources_text()' - the entry's own /Resources dictionary.
text_copy own_resources_text(const obj_list &table, const obj_entry *e) {
  if (!e || !e->text) return {};
  const unsigned char *t = e->text_bytes();
  const std::int64_t len = e->text_len;

  std::int64_t k = find_name(t, len, 0, len, "Resources");
  if (k < 0) return {};
  std::int64_t i = skip_pdf_ws(t, len, k + 10);
  if (i >= len) return {};

  // Inline: the dictionary that opens here.
  if (i + 1 < len && t[i] == '<' && t[i + 1] == '<') return extract_dict_at(t, len, i);

  // Indirect: the referenced object's text, which must open with "<<".
  if (is_digit(t[i])) {
    std::int64_t r = parse_int_at(t, len, &i);
    if (r < 1) return {};
    const obj_entry *target = find_entry(table, r);
    if (!target || !target->text) return {};
    return extract_dict_at(target->text_bytes(), target->text_len, 0);
  }
  return {};
}

// 'inherited_resources_text()' - own /Resources, else the nearest ancestor's.
text_copy inherited_resources_text(const obj_list &table, const obj_entry *e) {
  text_copy r = own_resources_text(table, e);
  if (r || !e) return r;

  const obj_entry *current = e;
  for (int step = 0; step < max_parent_steps; ++step) {
    const obj_entry *parent = parent_of(table, *current);
    if (!parent) return {};
    r = own_resources_text(table, parent);
    if (r) return r;
    current = parent;
  }
  return {};
}

// 'make_resources_memo()' - an empty memo for the table.
resources_memo make_resources_memo(const obj_list &table) {
  resources_memo memo;
  memo.nodes.resize(table.entries.size());
  return memo;
}

// 'inherited_resources_refs()' - the references of the inherited /Resources.
//
// The same walk as inherited_resources_text, from the entry's parent on,
// with each ancestor's parent and resource references taken from the memo.
const std::vector<std::int64_t> &inherited_resources_refs(const obj_list &table,
                                                          const obj_entry *e,
                                                          resources_memo &memo) {
  static const std::vector<std::int64_t> none;
  if (!e) return none;
  const obj_entry *current = e;
  for (int step = 0; step < max_parent_steps; ++step) {
    const obj_entry *parent = memo_node(table, current, memo).parent;
    if (!parent) return none;
    resources_memo::node &p = memo_node(table, parent, memo);
    if (!p.refs_known) {
      const text_copy d = own_resources_text(table, parent);
      p.has_resources = static_cast<bool>(d);
      if (d) collect_references(d.data(), d.len, p.refs, max_inherited_refs);
      p.refs_known = 1;
    }
    if (p.has_resources) return p.refs;
    current = parent;
  }
  return none;
}

}  // namespace quire
