// Walking the page tree in order, with an explicit stack: a node's kids are
// taken left to right, a node met twice is walked once, a page named twice
// counts twice, and the walk goes at most 64 levels deep.
#include "check/page_tree.h"

#include <algorithm>

#include "check/dict_scan.h"
#include "check/duplicate_keys.h"
#include "core/format_text.h"
#include "lex/dict_entries.h"
#include "lex/name_token.h"
#include "lex/reference.h"
#include "lex/scan.h"
#include "lex/token.h"
#include "lex/white_space.h"
#include "xref/pdf_value.h"

namespace quire {

namespace {

constexpr int max_depth = 64;

// A dictionary read from an object view; its pdf_dict points at entries,
// so it is made when asked for, never kept.
struct view_dict {
  std::vector<dict_entry> entries;
  const unsigned char *t = nullptr;
  std::int64_t len = 0;
  bool ok = false;

  pdf_dict d() const { return {t, len, &entries}; }
};

// 'dict_of()' - object num read as a dictionary.
view_dict dict_of(object_reader &reader, std::int64_t num, fault_list &out) {
  view_dict r;
  const object_view v = reader.read(num, out, &r.entries);
  r.ok = v.found && v.t[v.value_pos] == '<';
  r.t = v.t + v.value_pos;
  r.len = v.value_end - v.value_pos;
  return r;
}

// The keys the walk looks for in each node and page, found in one pass.
enum key_slot { key_kids, key_resources, key_parent, key_thumb, key_slots };
const char *const walk_keys[key_slots] = {"Kids", "Resources", "Parent", "Thumb"};

// 'value_after()' - the first byte of the value of the key whose "/" is at
// k (len counts from t), or -1.
std::int64_t value_after(const unsigned char *t, std::int64_t len, std::int64_t k) {
  if (k < 0) return -1;
  const std::int64_t v = skip_ws_comments(t, len, regular_run_end(t, len, k + 1));
  return v < len ? v : -1;
}

// 'ref_of()' - the object number of a reference value, or -1.
std::int64_t ref_of(const view_dict &vd, const char *key) {
  const pdf_dict d = vd.d();
  const dict_entry *e = dict_find(d, key);
  std::int64_t num = -1, gen = 0;
  if (!e || !value_ref(d, *e, &num, &gen)) return -1;
  return num;
}

struct walk_step {
  std::int64_t num;
  int depth;
  std::int64_t resources_from;  // the nearest node above with /Resources, or -1
};

}  // namespace

bool read_page_tree(object_reader &reader, std::int64_t catalog, std::int64_t max_pages, page_tree &tree,
                    fault_list &out) {
  tree.catalog = catalog;
  const view_dict cat = dict_of(reader, catalog, out);
  if (!cat.ok) {
    out.error(format_text("the document catalog (object %ld) cannot be read", static_cast<long>(catalog)), catalog);
    return false;
  }
  note_duplicate_keys(cat.t, cat.entries, "the catalog (object %ld)", catalog, catalog, -1, out);
  tree.root = ref_of(cat, "Pages");
  tree.outlines = ref_of(cat, "Outlines");
  if (tree.root < 0) {
    out.error("the document catalog has no /Pages reference", catalog);
    return false;
  }

  // By cross-reference entry: met already as a node (1) or a page (2). A node
  // met again is not walked again (the tree would not end); a page named
  // twice is two pages, as readers count it.
  std::vector<std::uint8_t> seen(reader.slots(), 0);
  std::vector<walk_step> stack = {{tree.root, 0, -1}};
  std::vector<std::int64_t> kids, refs;
  while (!stack.empty()) {
    const walk_step s = stack.back();
    stack.pop_back();
    const std::size_t slot = reader.slot(s.num);
    if (slot < seen.size() && seen[slot]) {
      out.deviation(format_text("the page tree names object %ld twice", static_cast<long>(s.num)), s.num);
      if (seen[slot] == 1) continue;
    }
    const object_start v = reader.start(s.num, out);
    const bool dict = v.found && v.pos + 1 < v.len && v.t[v.pos] == '<' && v.t[v.pos + 1] == '<';
    const dict_scan d = dict ? scan_dictionary(v.t, v.len, v.pos, walk_keys, key_slots,
                                               (1u << key_parent) | (1u << key_thumb), &refs)
                             : dict_scan{};
    if (d.end < 0) {
      if (v.found) reader.unreadable_object(s.num, v.offset, out);
      out.error(format_text("page tree object %ld cannot be read", static_cast<long>(s.num)), s.num);
      refs.clear();
      continue;
    }
    const unsigned char *t = v.t;
    const std::int64_t end = d.end;
    // A kid is a node when it has /Kids and a page otherwise, whatever its
    // /Type says, as readers take it; the root is a node.
    const bool is_node = s.depth == 0 || d.key[key_kids] >= 0;
    const bool has_resources = d.key[key_resources] >= 0;
    if (slot < seen.size()) seen[slot] = is_node ? 1 : 2;
    if (!is_node) {
      if (static_cast<std::int64_t>(tree.pages.size()) >= max_pages) {
        out.error(format_text("the page tree holds more than %ld pages", static_cast<long>(max_pages)), s.num);
        return false;
      }
      tree.pages.push_back(s.num);
      tree.resources_from.push_back(has_resources ? -1 : s.resources_from);
      tree.refs_begin.push_back(static_cast<std::int64_t>(tree.refs.size()));
      tree.refs.insert(tree.refs.end(), refs.begin(), refs.end());
      refs.clear();
      continue;
    }
    refs.clear();
    std::vector<dict_entry> entries;
    if (split_dict_entries(t + v.pos, end - v.pos, entries))
      note_duplicate_keys(t + v.pos, entries, "object %ld", s.num, s.num, -1, out);
    tree.nodes.push_back(s.num);
    if (s.depth >= max_depth) {
      out.error(format_text("the page tree goes deeper than %d levels at object %ld", max_depth,
                            static_cast<long>(s.num)),
                s.num);
      continue;
    }
    const std::int64_t kids_at = value_after(t, end, d.key[key_kids]);
    if (kids_at < 0) continue;
    kids.clear();
    const std::int64_t kids_end = value_end(t, end, kids_at);
    if (kids_end > kids_at) collect_references(t, kids_at, kids_end, kids);
    const std::int64_t inherit = has_resources ? s.num : s.resources_from;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
      reader.prefetch(*it);
      stack.push_back({*it, s.depth + 1, inherit});
    }
  }
  tree.refs_begin.push_back(static_cast<std::int64_t>(tree.refs.size()));
  if (tree.pages.empty()) {
    out.error("the page tree holds no page", tree.root);
    return false;
  }
  return true;
}

}  // namespace quire
