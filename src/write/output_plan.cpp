#include "write/output_plan.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "analyze/page_tree_refs.h"
#include "core/huge_pages.h"
#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// One object of a part before it has its entry: an input object or a node
// of the rebuilt page tree.
struct part_item {
  entry_kind kind = entry_kind::input_object;
  std::int64_t old_num = 0;
  std::int32_t node = -1;             // the page tree node it holds, or -1
  const obj_entry *source = nullptr;  // input objects: the object of old_num, if any
};

// 'fill_items()' - items: the input objects of list.
void fill_items(const obj_list &table, std::span<const std::int64_t> list, std::vector<part_item> &items) {
  items.resize(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) items[i] = {entry_kind::input_object, list[i], -1, find_entry(table, list[i])};
}

std::vector<part_item> input_items(const obj_list &table, std::span<const std::int64_t> list) {
  std::vector<part_item> items;
  fill_items(table, list, items);
  return items;
}

// What the packable objects of a part must weigh together (weight(), and
// 24 for each object) before they go into an object stream: below it, the
// stream's dictionary and the compressor's code tables take more than
// packing and compressing the objects saves. Chosen on the corpus, where it
// gives the smallest files.
constexpr std::int64_t min_stream_weight = 200;
constexpr std::int64_t weight_per_object = 24;

// 'holds_endobj()' - whether "endobj" stands in the text; found by its
// last letter, which object text seldom holds elsewhere.
bool holds_endobj(const unsigned char *t, std::int64_t len) {
  constexpr std::int64_t k = 6;
  if (len < k) return false;
  const unsigned char *end = t + len;
  for (const unsigned char *p = t + k - 1; p < end; ++p) {
    p = static_cast<const unsigned char *>(std::memchr(p, 'j', static_cast<std::size_t>(end - p)));
    if (!p) return false;
    if (std::memcmp(p - (k - 1), "endob", k - 1) == 0) return true;
  }
  return false;
}

// 'one_value()' - whether the text is one complete PDF value with nothing
// but white space and comments around it. A text that is not (a dictionary
// left open, stray tokens) reads as the object up to "endobj" in a plain
// object; in an object stream it would run into the next object.
bool one_value(const unsigned char *t, std::int64_t len) {
  const std::int64_t start = skip_ws_comments(t, len, 0);
  if (start >= len) return false;
  const std::int64_t end = value_end(t, len, start);
  return end > start && skip_ws_comments(t, len, end) >= len;
}

// 'packable()' - whether an object may stand in an object stream: a page
// tree node, or an input object that is no stream, no page (a page object
// heads its part in the file), not the catalog (which readers find through
// the first-page section without a stream), whose text is one complete
// value and does not hold "endobj" (in a string or a comment: a reader that
// looks for the end of the object would stop there). Every object of the
// output has generation 0.
bool packable(const run_state &run, const part_item &it) {
  if (it.kind == entry_kind::page_node) return true;
  if (it.kind != entry_kind::input_object) return false;
  const obj_entry *e = it.source;
  if (!e || !e->text || e->text_len <= 0 || e->has_stream || e->old_linearization) return false;
  if (e->is_catalog || e->is_page || e->page_index >= 0) return false;
  if (e->num == run.encryption.dict_num) return false;  // readers find it before they can decrypt
  if (e == run.pages_root || e->is_pages) return true;  // written as a node, from the plan
  return !holds_endobj(e->text_bytes(), e->text_len) &&
         (e->text_is_value || one_value(e->text_bytes(), e->text_len));
}

// 'weight()' - the bytes of an object's text other than digits and white
// space: what renumbering leaves as it is, so that a file linearized again
// packs the same objects.
std::int64_t weight(const page_tree_plan &tree, const part_item &it) {
  auto node_weight = [&](std::int32_t node) -> std::int64_t {
    const tree_node &n = tree.nodes[static_cast<std::size_t>(node)];
    return 30 + 2 * static_cast<std::int64_t>(n.kids.size());
  };
  if (it.node >= 0) return node_weight(it.node);
  const obj_entry *e = it.source;
  if (!e) return 0;
  if (e->is_pages) return 30;
  // One lookup a byte: 1 for what counts.
  struct counted_table {
    std::uint8_t of[256] = {};
    constexpr counted_table() {
      for (int c = 0; c < 256; ++c)
        of[c] = !is_digit(static_cast<unsigned char>(c)) && !is_pdf_ws(static_cast<unsigned char>(c));
    }
  };
  static constexpr counted_table counted{};
  std::int64_t w = 0;
  const unsigned char *t = e->text_bytes();
  for (std::int64_t i = 0; i < e->text_len; ++i) w += counted.of[t[i]];
  return w;
}

struct plan_builder {
  const run_state &run;
  output_plan &plan;
  std::vector<part_item> packed, plain;  // add_part's, kept for the next part

  plan_entry &add(const part_item &it, file_part part, std::int32_t page) {
    plan_entry &e = plan.entries.emplace_back();
    e.kind = it.kind;
    e.part = part;
    e.page = page;
    e.node = it.node;
    if (it.kind == entry_kind::input_object) {
      e.old_num = it.old_num;
      e.source = it.source;
    }
    return e;
  }

  void add_synthetic(entry_kind kind, file_part part) {
    plan_entry &e = plan.entries.emplace_back();
    e.kind = kind;
    e.part = part;
  }

  // 'add_part()' - the objects of one part: its first head items as they
  // are, then, with object streams, the object streams of the packable
  // items (each followed by what it holds), then the other items in order.
  void add_part(std::span<const part_item> items, file_part part, std::int32_t page, std::size_t head = 0) {
    head = std::min(head, items.size());
    for (const part_item &it : items.first(head)) add(it, part, page);
    const auto rest = items.subspan(head);
    if (!plan.object_stream_layout) {
      for (const part_item &it : rest) add(it, part, page);
      return;
    }
    packed.clear();
    plain.clear();
    std::int64_t w = 0;
    for (const part_item &it : rest) {
      if (packable(run, it)) {
        packed.push_back(it);
        // Only whether the part reaches the threshold matters.
        if (w < min_stream_weight) w += weight(plan.tree, it) + weight_per_object;
      } else {
        plain.push_back(it);
      }
    }
    if (w < min_stream_weight) {
      for (const part_item &it : rest) add(it, part, page);
      return;
    }
    // As many streams as the limit asks for, of even sizes.
    const std::size_t streams = (packed.size() + objects_per_stream - 1) / objects_per_stream;
    for (std::size_t j = 0, at = 0; j < streams; ++j) {
      const std::size_t n = (packed.size() - at) / (streams - j);
      const auto stream = static_cast<std::int32_t>(plan.entries.size());
      plan_entry &s = plan.entries.emplace_back();
      s.kind = entry_kind::object_stream;
      s.part = part;
      s.page = page;
      s.members = static_cast<std::int32_t>(n);
      for (std::size_t k = 0; k < n; ++k) {
        plan_entry &m = add(packed[at + k], part, page);
        m.container = stream;
        m.index_in_stream = static_cast<std::int32_t>(k);
      }
      at += n;
    }
    for (const part_item &it : plain) add(it, part, page);
  }
};

// 'number_entries()' - new numbers from first for the entries [begin, end):
// those that stand in the file in file order, then the compressed ones in
// file order.
std::int32_t number_entries(output_plan &plan, std::size_t begin, std::size_t end, std::int32_t first) {
  for (bool compressed : {false, true}) {
    for (std::size_t i = begin; i < end; ++i) {
      plan_entry &e = plan.entries[i];
      if (e.compressed() != compressed) continue;
      e.num = first++;
      if (e.kind == entry_kind::input_object && e.old_num >= 1 && e.old_num <= plan.max_old)
        plan.new_num[static_cast<std::size_t>(e.old_num)] = e.num;
    }
  }
  return first;
}

}  // namespace

bool uses_object_streams(const run_state &run) {
  switch (run.options.object_streams) {
    case object_stream_mode::always:
      return true;
    case object_stream_mode::never:
      return false;
    case object_stream_mode::automatic:
      break;
  }
  return run.had_compressed_objects;
}

void make_output_plan(const run_state &run, const page_classes &groups, output_plan &plan) {
  plan = output_plan{};
  plan.object_stream_layout = uses_object_streams(run);
  plan_builder b{run, plan, {}, {}};
  const auto pages = static_cast<std::int32_t>(groups.page_groups.size());
  std::size_t total = 5 + static_cast<std::size_t>(pages) / (page_tree_fanout - 1) + groups.doc_list.size() +
                      groups.shared_list.size() + groups.other_list.size() + groups.outline_list.size();
  for (const page_group &g : groups.page_groups) total += g.vals.size();
  if (plan.object_stream_layout) total += total / (objects_per_stream / 2) + static_cast<std::size_t>(pages) + 8;
  plan.entries.reserve(total);
  prefer_huge_pages(plan.entries.data(), total * sizeof(plan_entry));
  plan.tree = make_page_tree(pages, run.options.page_tree);

  // The first-page section: linearization dictionary, (first-page
  // cross-reference stream,) catalog, document-level objects, hint stream,
  // the first page's part.
  b.add_synthetic(entry_kind::linearization_dict, file_part::linearization);
  if (plan.object_stream_layout) b.add_synthetic(entry_kind::xref_stream, file_part::cross_reference);
  if (run.catalog_entry) b.add_part(input_items(run.table, {&run.catalog_entry->num, 1}), file_part::document, -1, 1);
  b.add_part(input_items(run.table, groups.doc_list), file_part::document, -1);
  plan.hint_at = plan.entries.size();
  b.add_synthetic(entry_kind::hint_stream, file_part::hints);

  auto outlines_here = [&](std::int32_t page) {
    plan.outline_begin = plan.entries.size();
    b.add_part(input_items(run.table, groups.outline_list), file_part::outline, page);
    plan.outline_count = plan.entries.size() - plan.outline_begin;
  };
  plan.outlines_first_page = groups.outlines_first_page;
  plan.page_begin.reserve(static_cast<std::size_t>(pages) + 1);
  std::vector<part_item> page_items;
  for (std::int32_t p = 0; p < pages; ++p) {
    const std::vector<std::int64_t> &vals = groups.page_groups[static_cast<std::size_t>(p)].vals;
    plan.page_begin.push_back(plan.entries.size());
    const file_part part = p == 0 ? file_part::first_page : file_part::later_page;
    // The page object heads its part; under /PageMode /UseOutlines the
    // outline hierarchy follows the first page's page object.
    fill_items(run.table, vals, page_items);
    const std::span<const part_item> list(page_items);
    const std::size_t head = std::min<std::size_t>(1, list.size());
    b.add_part(list.first(head), part, p, head);
    if (p == 0 && groups.outlines_first_page) outlines_here(0);
    b.add_part(list.subspan(head), part, p);
  }
  plan.page_begin.push_back(plan.entries.size());

  // The main section: shared objects, then the other objects.
  b.add_part(input_items(run.table, groups.shared_list), file_part::shared, -1);
  plan.shared_end = plan.entries.size();
  const std::span<const std::int64_t> other(groups.other_list);
  const std::size_t root = std::min<std::size_t>(1, other.size());
  if (plan.tree.nodes.size() == 1) {
    // The one-level tree: the root opens the other objects, the outline
    // hierarchy follows it.
    std::vector<part_item> head = input_items(run.table, other.first(root));
    if (root) head[0].node = 0;
    b.add_part(head, file_part::other, -1);
    if (!groups.outlines_first_page) outlines_here(-1);
    b.add_part(input_items(run.table, other.subspan(root)), file_part::other, -1);
  } else {
    // The outline hierarchy opens the other objects; the root and then the
    // new nodes, top level first, close them.
    if (!groups.outlines_first_page) outlines_here(-1);
    const std::vector<std::uint8_t> named = nodes_named_elsewhere(run);
    std::vector<part_item> items;
    items.reserve(other.size() + plan.tree.nodes.size());
    for (std::int64_t n : other.subspan(root)) {
      const obj_entry *e = find_entry(run.table, n);
      if (e && e->is_pages && !named[entry_index(run.table, e)]) continue;
      items.push_back(part_item{entry_kind::input_object, n, -1, e});
    }
    if (root) items.push_back(part_item{entry_kind::input_object, other[0], 0, find_entry(run.table, other[0])});
    for (std::size_t i = 1; i < plan.tree.nodes.size(); ++i)
      items.push_back(part_item{entry_kind::page_node, 0, static_cast<std::int32_t>(i), nullptr});
    b.add_part(items, file_part::other, -1);
  }
  if (plan.object_stream_layout) b.add_synthetic(entry_kind::xref_stream, file_part::cross_reference);

  // Numbering: the entries after the first page's part first, then the
  // first-page section from the linearization dictionary on.
  plan.max_old = groups.max_old;
  plan.new_num.assign(static_cast<std::size_t>(groups.max_old) + 1, 0);
  const std::size_t first_section_end = pages > 0 ? plan.page_begin[1] : plan.entries.size();
  plan.lin_num = number_entries(plan, first_section_end, plan.entries.size(), 1);
  plan.total_size = number_entries(plan, 0, first_section_end, plan.lin_num);

  // An object that another of the same text stands for is written as a
  // reference to that one.
  for (const obj_entry &e : run.table.entries)
    if (e.same_as && e.num >= 1 && e.num <= plan.max_old)
      plan.new_num[static_cast<std::size_t>(e.num)] = plan.new_number(e.same_as);

  if (run.catalog_entry) plan.catalog_num = plan.new_number(run.catalog_entry->num);
  plan.node_num.assign(plan.tree.nodes.size(), 0);
  for (const plan_entry &e : plan.entries)
    if (e.node >= 0) plan.node_num[static_cast<std::size_t>(e.node)] = e.num;

  plan.at_num.assign(static_cast<std::size_t>(plan.total_size), -1);
  for (std::size_t i = 0; i < plan.entries.size(); ++i)
    plan.at_num[static_cast<std::size_t>(plan.entries[i].num)] = static_cast<std::int32_t>(i);
}

}  // namespace quire
