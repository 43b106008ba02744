// Walking the page tree in order, with an explicit stack: a node's kids are
// taken left to right, a node met twice is walked once, and the walk goes
// at most 64 levels deep.
#include "check/page_tree.h"

#include <algorithm>
#include <unordered_set>

#include "core/format_text.h"
#include "lex/dict_entries.h"
#include "xref/pdf_value.h"

namespace quire {

namespace {

constexpr int max_depth = 64;

// A dictionary read from an object view.
struct view_dict {
  std::vector<dict_entry> entries;
  pdf_dict d;
  bool ok = false;
};

view_dict dict_of(const object_view &v) {
  view_dict r;
  if (!v.found || v.t[v.value_pos] != '<') return r;
  r.ok = split_dict_entries(v.t + v.value_pos, v.value_end - v.value_pos, r.entries);
  r.d = {v.t + v.value_pos, v.value_end - v.value_pos, &r.entries};
  return r;
}

// 'ref_of()' - the object number of a reference value, or -1.
std::int64_t ref_of(const view_dict &vd, const char *key) {
  const dict_entry *e = dict_find(vd.d, key);
  std::int64_t num = -1, gen = 0;
  if (!e || !value_ref(vd.d, *e, &num, &gen)) return -1;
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
  const view_dict cat = dict_of(reader.read(catalog, out));
  if (!cat.ok) {
    out.error(format_text("the document catalog (object %ld) cannot be read", static_cast<long>(catalog)), catalog);
    return false;
  }
  tree.root = ref_of(cat, "Pages");
  tree.outlines = ref_of(cat, "Outlines");
  if (tree.root < 0) {
    out.error("the document catalog has no /Pages reference", catalog);
    return false;
  }

  std::unordered_set<std::int64_t> seen;
  std::vector<walk_step> stack = {{tree.root, 0, -1}};
  std::vector<std::int64_t> kids;
  while (!stack.empty()) {
    const walk_step s = stack.back();
    stack.pop_back();
    if (!seen.insert(s.num).second) {
      out.deviation(format_text("the page tree names object %ld twice", static_cast<long>(s.num)), s.num);
      continue;
    }
    const object_view v = reader.read(s.num, out);
    const view_dict vd = dict_of(v);
    if (!vd.ok) {
      out.error(format_text("page tree object %ld cannot be read", static_cast<long>(s.num)), s.num);
      continue;
    }
    const dict_entry *type = dict_find(vd.d, "Type");
    const dict_entry *kids_entry = dict_find(vd.d, "Kids");
    const bool is_node = s.depth == 0 || (type && value_name_is(vd.d, *type, "Pages")) ||
                         (kids_entry && !(type && value_name_is(vd.d, *type, "Page")));
    const bool has_resources = dict_find(vd.d, "Resources") != nullptr;
    if (!is_node) {
      if (static_cast<std::int64_t>(tree.pages.size()) >= max_pages) {
        out.error(format_text("the page tree holds more than %ld pages", static_cast<long>(max_pages)), s.num);
        return false;
      }
      tree.pages.push_back(s.num);
      tree.resources_from.push_back(has_resources ? -1 : s.resources_from);
      continue;
    }
    tree.nodes.push_back(s.num);
    if (s.depth >= max_depth) {
      out.error(format_text("the page tree goes deeper than %d levels at object %ld", max_depth,
                            static_cast<long>(s.num)),
                s.num);
      continue;
    }
    if (!kids_entry) continue;
    kids.clear();
    const std::int64_t vp = kids_entry->value_pos;
    collect_references(vd.d.t, vp, vp + kids_entry->value_len, kids);
    const std::int64_t inherit = has_resources ? s.num : s.resources_from;
    for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back({*it, s.depth + 1, inherit});
  }
  if (tree.pages.empty()) {
    out.error("the page tree holds no page", tree.root);
    return false;
  }
  return true;
}

}  // namespace quire
