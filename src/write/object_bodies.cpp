// Object texts of the linearized file.
//
// Most objects keep their input text with renumbered references. The page
// tree is rebuilt as the plan shapes it (page_tree_plan.h): the input's root
// and the plan's new nodes list the pages and nodes below them, and each
// page's /Parent names the node that lists it; the input's other nodes that
// stay in the output become empty nodes, so that any other reference to them
// still names a page tree node. The attributes that
// pages inherit from the nodes (ISO 32000-1, 7.7.3.4) are written into each
// page that relies on them, and the catalog is rebuilt around the root. Every
// text is built in a scratch buffer first and then copied once into a block
// of exactly its size; stream data is not copied at all.
#include "write/object_bodies.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>
#include <unordered_map>

#include "analyze/reference_memo.h"
#include "analyze/stream_extent.h"
#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/scan.h"
#include "lex/white_space.h"
#include "write/page_inheritance.h"
#include "write/rewrite_references.h"

namespace quire {

namespace {

void buf_reset(byte_buf &b) {
  if (!b.data) buf_init(b);
  b.len = 0;
  b.data[0] = 0;
}

// The body of a page tree node other than the root: no kids. Listing the
// pages again in every node would make the output grow with nodes times pages.
constexpr char empty_node_body[] = "<< /Type /Pages /Kids [ ] /Count 0 >>";

// 'node_body()' - a node of the output's page tree: its parent (but for the
// root), its kids in page order and the pages below it.
void node_body(const run_state &run, const output_plan &plan, std::int32_t index, byte_buf &body) {
  const tree_node &node = plan.tree.nodes[static_cast<std::size_t>(index)];
  buf_str(body, "<< /Type /Pages");
  if (node.parent >= 0) {
    buf_str(body, " /Parent ");
    append_decimal(body, plan.node_num[static_cast<std::size_t>(node.parent)]);
    buf_str(body, " 0 R");
  }
  buf_str(body, " /Kids [");
  for (const tree_kid &k : node.kids) {
    buf_byte(body, ' ');
    append_decimal(body, k.is_page ? plan.new_number(run.page_list[static_cast<std::size_t>(k.index)])
                                   : plan.node_num[static_cast<std::size_t>(k.index)]);
    buf_str(body, " 0 R");
  }
  buf_str(body, " ] /Count ");
  append_decimal(body, node.count);
  buf_str(body, " >>");
}

// 'catalog_body()' - the catalog: /Type and /Pages naming the new page tree
// root, then every other top-level entry of the input catalog in input order,
// its value renumbered. A catalog that cannot be split keeps /Type and /Pages
// only.
void catalog_body(const run_state &run, const output_plan &plan, const obj_entry &e,
                  byte_buf &body) {
  buf_str(body, "<< /Type /Catalog /Pages ");
  append_decimal(body, plan.new_number(run.pages_root->num));
  buf_str(body, " 0 R");
  std::vector<dict_entry> entries;
  const unsigned char *t = e.text_bytes();
  if (split_dict_entries(t, e.text_len, entries)) {
    for (const dict_entry &d : entries) {
      if (key_is(t, d, "/Type") || key_is(t, d, "/Pages")) continue;
      buf_byte(body, ' ');
      buf_bytes(body, t + d.key_pos, static_cast<std::uint64_t>(d.key_len));
      buf_byte(body, ' ');
      rewrite_references_into(body, t + d.value_pos, d.value_len, plan.new_num.data(), plan.max_old);
    }
  }
  buf_str(body, " >>");
}

// The top-level keys of a page's own text that its output depends on, found
// in one walk: /Parent, and those of inherited_keys that an ancestor gives
// (whether the page holds the others makes no difference); -1 for one not
// found or not looked for.
struct page_keys {
  std::int64_t parent = -1;
  std::int64_t inherited[inherited_key_count] = {-1, -1, -1};
};
static_assert(inherited_key_count == 3);

page_keys find_page_keys(const obj_entry &e, const attribute_value (&given)[inherited_key_count]) {
  const char *names[1 + inherited_key_count] = {"Parent"};
  int at[inherited_key_count];
  int count = 1;
  for (int key = 0; key < inherited_key_count; ++key) {
    at[key] = given[key].data ? count : -1;
    if (given[key].data) names[count++] = inherited_keys[key];
  }
  std::int64_t found[1 + inherited_key_count];
  find_names_top(e.text_bytes(), e.text_len, 0, e.text_len, names, count, found);
  page_keys k;
  k.parent = found[0];
  for (int key = 0; key < inherited_key_count; ++key) k.inherited[key] = at[key] < 0 ? -1 : found[at[key]];
  return k;
}

// 'inherited_entries()' - the text " /Resources <<...>> /MediaBox [...] ..."
// of what page e inherits and lacks, renumbered; empty when it needs nothing.
// given: what its ancestors give of inherited_keys.
void inherited_entries(const run_state &run, const output_plan &plan, const obj_entry &e, const page_keys &keys,
                       const attribute_value (&given)[inherited_key_count], inheritance_memo &memo,
                       byte_buf &extra) {
  const unsigned char *t = e.text_bytes();

  // A page that names /Resources anywhere in its text keeps what it has.
  if (find_name(t, e.text_len, 0, e.text_len, "Resources") < 0) {
    const byte_buf *r = inherited_resources(run.table, e, memo);
    if (r && r->len) {
      buf_str(extra, " /Resources ");
      buf_bytes(extra, r->data.get(), r->len);
    }
  }

  // The other attributes count as present when they stand at the top level.
  for (int key = 0; key < inherited_key_count; ++key) {
    const attribute_value &v = given[key];
    if (!v.data || keys.inherited[key] >= 0) continue;
    buf_str(extra, " /");
    buf_str(extra, inherited_keys[key]);
    buf_byte(extra, ' ');
    rewrite_references_into(extra, v.data, v.len, plan.new_num.data(), plan.max_old);
  }
}

// 'rewrite_page_text()' - the page's text from position from on,
// renumbered, with the reference that its top-level /Parent holds written as
// the new number of the node that lists the page. A /Parent whose value is
// no reference is renumbered like the rest. sites, when given, are where the
// text's references stand (every one, in text order).
void rewrite_page_text(const output_plan &plan, const obj_entry &e, const page_keys &keys, std::int64_t from,
                       std::optional<std::span<const reference_site>> sites, byte_buf &body) {
  const unsigned char *t = e.text_bytes();
  const std::int64_t len = e.text_len;
  const std::int32_t *map = plan.new_num.data();
  std::int64_t value = -1, end = -1;
  if (keys.parent >= 0) {
    value = skip_ws_comments(t, len, keys.parent + 7);
    end = value < len && is_digit(t[value]) ? value_end(t, len, value) : -1;
    if (end <= value || t[end - 1] != 'R') end = -1;
  }
  const std::int32_t node = end < 0 ? 0 : plan.node_num[static_cast<std::size_t>(
                                              plan.tree.page_node[static_cast<std::size_t>(e.page_index)])];
  if (sites) {
    const std::span<const reference_site> s = *sites;
    if (end < 0) {
      rewrite_references_into(body, t, len, s.data(), s.size(), map, plan.max_old, from);
      return;
    }
    // The /Parent's reference is one of the sites; the others stand before
    // or after it.
    std::size_t b = 0;
    while (b < s.size() && s[b].at < value) ++b;
    if (b < s.size() && s[b].at == value && s[b].next == end) {
      rewrite_references_into(body, t, value, s.data(), b, map, plan.max_old, from);
      append_decimal(body, node);
      buf_str(body, " 0 R");
      rewrite_references_into(body, t, len, s.data() + b + 1, s.size() - b - 1, map, plan.max_old, end);
      return;
    }
  }
  if (end < 0) {
    rewrite_references_into(body, t + from, len - from, map, plan.max_old);
    return;
  }
  rewrite_references_into(body, t + from, value - from, map, plan.max_old);
  append_decimal(body, node);
  buf_str(body, " 0 R");
  rewrite_references_into(body, t + end, len - end, map, plan.max_old);
}

constexpr bool is_trailing_space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// 'splice_before_close()' - write extra into the page dictionary that
// texts holds from body_at on, just before its closing ">>". The dictionary
// normally ends the text (white-space aside), and then everything after the
// ">>" goes. When something else follows it, the closing ">>" is found by
// reading the dictionary, and what follows is kept (by way of rest, scratch).
// Nothing changes when the text holds no dictionary to close.
void splice_before_close(byte_buf &texts, std::uint64_t body_at, const byte_buf &extra, byte_buf &rest) {
  const unsigned char *b = texts.data.get() + body_at;
  const auto len = static_cast<std::int64_t>(texts.len - body_at);
  std::int64_t l = len;
  while (l > 0 && is_trailing_space(b[l - 1])) --l;

  std::int64_t cut = -1, kept = len;
  if (l >= 2 && b[l - 2] == '>' && b[l - 1] == '>') {
    cut = l - 2;
  } else {
    std::int64_t p = skip_ws_comments(b, len, 0);
    std::int64_t end = (p + 1 < len && b[p] == '<' && b[p + 1] == '<') ? value_end(b, len, p) : -1;
    if (end < 2) return;
    cut = end - 2;
    kept = end;
  }
  rest.len = 0;
  if (kept < len) buf_bytes(rest, b + kept, static_cast<std::uint64_t>(len - kept));
  texts.len = body_at + static_cast<std::uint64_t>(cut);
  buf_bytes(texts, extra.data.get(), extra.len);
  buf_str(texts, " >>");
  if (rest.len) buf_bytes(texts, rest.data.get(), rest.len);
}

// What follows the data of a stream object: the end-of-line that stood
// before "endstream" in the input (LF when there was none, unless the data
// ends with one that its /Length counts), "endstream" and "endobj".
std::string_view stream_tail(const stream_extent &x) {
  switch (x.eol) {
    case stream_eol::crlf:
      return "\r\nendstream\nendobj\n";
    case stream_eol::cr:
      return "\rendstream\nendobj\n";
    case stream_eol::none:
      if (x.length_right && x.len > 0 && (x.data[x.len - 1] == '\n' || x.data[x.len - 1] == '\r'))
        return "endstream\nendobj\n";
      break;
    case stream_eol::lf:
      break;
  }
  return "\nendstream\nendobj\n";
}

constexpr char header_tail[] = " 0 obj\n";

// 'start_text()' - the header line of object n, for an object that stands
// in the file.
void start_text(byte_buf &texts, std::int32_t n) {
  append_decimal(texts, n);
  buf_bytes(texts, header_tail, sizeof header_tail - 1);
}

constexpr bool is_member_trailing_space(unsigned char c) {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0';
}

// 'state_length()' - the stream dictionary that texts holds from body_at
// on, with length as the value of its /Length: the value that stands there
// (direct or a reference) is replaced, a key without a readable value gets
// one, and a dictionary without the key gets the entry before its ">>".
void state_length(byte_buf &texts, std::uint64_t body_at, std::int64_t length, byte_buf &extra, byte_buf &rest) {
  const unsigned char *b = texts.data.get() + body_at;
  const auto len = static_cast<std::int64_t>(texts.len - body_at);
  const std::int64_t key = find_name_top(b, len, 0, len, "Length");
  if (key < 0) {
    buf_reset(extra);
    buf_str(extra, " /Length ");
    append_decimal(extra, length);
    buf_reset(rest);
    splice_before_close(texts, body_at, extra, rest);
    return;
  }
  std::int64_t v = skip_ws_comments(b, len, key + 7);
  std::int64_t end = v < len ? value_end(b, len, v) : -1;
  if (end <= v) v = end = key + 7;  // no value to replace: one is put after the key
  buf_reset(rest);
  buf_bytes(rest, b + end, static_cast<std::uint64_t>(len - end));
  texts.len = body_at + static_cast<std::uint64_t>(v);
  if (v == key + 7) buf_byte(texts, ' ');
  append_decimal(texts, length);
  buf_bytes(texts, rest.data.get(), rest.len);
}

// 'end_text()' - the rest of the object's text after its body, which texts
// holds from body_at on, and where the text stands (rec).
//
// An object in the file: a line break before "endobj" (or "stream") only
// when the body does not end with one, then either "endobj" or the stream,
// whose data (data, its extent in the input, or null for none) stays where
// it is in the input (out_rec). A file written here then reads back to the
// same texts, and linearizing it again gives the same bytes. An object in an
// object stream: its body without the white-space that ends it (which a
// reader trims as well), then LF, which its stream holds after it too; rec
// covers the body alone.
void end_text(byte_buf &texts, std::uint64_t text_at, std::uint64_t body_at, bool member, const stream_extent *data,
              out_rec &rec) {
  static constexpr char stream_head[] = "stream\n";
  static constexpr char plain_tail[] = "endobj\n";
  rec = out_rec{};
  if (member) {
    std::uint64_t len = texts.len;
    while (len > body_at && is_member_trailing_space(texts.data[len - 1])) --len;
    texts.len = len;
    buf_byte(texts, '\n');
    rec.text_len = len - text_at;
    return;
  }
  const std::uint64_t len = texts.len - body_at;
  const unsigned char last = len ? texts.data[texts.len - 1] : 0;
  if (!(len > 0 && (last == '\n' || last == '\r'))) buf_byte(texts, '\n');
  if (data) {
    buf_bytes(texts, stream_head, sizeof stream_head - 1);
    rec.data = data->data;
    rec.data_len = static_cast<std::uint64_t>(data->len);
    rec.tail = stream_tail(*data);
  } else {
    buf_bytes(texts, plain_tail, sizeof plain_tail - 1);
  }
  rec.text_len = texts.len - text_at;
}

// A stream's data as readers take it, and how the output states its length.
struct stream_plan {
  std::optional<stream_extent> data;  // for an input stream object written in the file
  bool state_length = false;          // its /Length text is replaced by data->len
};

// The integer objects that the /Length of streams refer to, by new number:
// the length each must hold, and whether one of those streams needs it
// changed. A length object that streams of different lengths share is
// left alone (conflict), and those streams state their lengths themselves.
struct length_object {
  std::int64_t len = 0;
  bool changed = false;
  bool conflict = false;
};

// 'plan_streams()' - the stream_plan of every entry of the plan, and the
// length objects that take the length of the data they measure. A right
// /Length stays as it stands; a wrong one that refers to an integer object
// gets that object's text mended (so that the object keeps its place and
// its references), any other is replaced in the stream's own text.
std::vector<stream_plan> plan_streams(const run_state &run, const output_plan &plan,
                                      std::unordered_map<std::int32_t, length_object> &lengths) {
  std::vector<stream_plan> streams(plan.entries.size());
  std::vector<std::int32_t> ref_of(plan.entries.size(), 0);
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &pe = plan.entries[i];
    const obj_entry *e = pe.kind == entry_kind::input_object ? pe.source : nullptr;
    if (!e || pe.compressed() || !e->has_stream || !e->stream_data) continue;
    stream_plan &sp = streams[i];
    sp.data = stream_data_extent(run.table, run.input_buf.get(), run.input_len, *e);
    const stream_length l = stream_length_of(run.table, *e);
    const std::int32_t target = l.value >= 0 && l.ref > 0 ? plan.new_number(l.ref) : 0;
    if (target <= 0) {
      sp.state_length = !sp.data->length_right;
      continue;
    }
    ref_of[i] = target;
    auto [it, fresh] = lengths.try_emplace(target, length_object{sp.data->len, false, false});
    if (!fresh && it->second.len != sp.data->len) it->second.conflict = true;
    it->second.changed |= !sp.data->length_right;
  }
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    if (!ref_of[i] || streams[i].data->length_right) continue;
    streams[i].state_length = lengths.at(ref_of[i]).conflict;
  }
  return streams;
}

// 'text_room()' - a first size for the plan's texts: the input texts, what
// numbers and the lines around them add, and a page tree node's kids.
std::uint64_t text_room(const run_state &run, const output_plan &plan) {
  std::uint64_t n = 4096 + 32 * plan.entries.size() + 16 * static_cast<std::uint64_t>(run.page_count);
  for (const plan_entry &pe : plan.entries)
    if (pe.source && pe.source->text_len > 0) n += static_cast<std::uint64_t>(pe.source->text_len);
  return n;
}

}  // namespace

void build_object_texts(const run_state &run, output_plan &plan) {
  inheritance_memo memo = make_inheritance_memo(run.table, plan.new_num.data(), plan.max_old);
  byte_buf extra, rest;  // scratch, reused for every page
  byte_buf &texts = plan.texts;
  texts = byte_buf{};
  buf_init_exact(texts, text_room(run, plan));
  // Where each entry's text begins in texts, set once they are all made (the
  // block may move while it grows); npos: none.
  constexpr std::uint64_t none = ~std::uint64_t{0};
  std::vector<std::uint64_t> text_at(plan.entries.size(), none);
  std::unordered_map<std::int32_t, length_object> lengths;
  const std::vector<stream_plan> streams = plan_streams(run, plan, lengths);
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    plan_entry &pe = plan.entries[i];
    const obj_entry *source = pe.kind == entry_kind::input_object ? pe.source : nullptr;
    if (pe.kind != entry_kind::page_node && !source) continue;
    const bool member = pe.compressed();
    const std::uint64_t at = texts.len;
    if (!member) start_text(texts, pe.num);
    const std::uint64_t body_at = texts.len;
    text_at[i] = at;

    // The body; kept_text: the source's own text, renumbered.
    bool kept_text = false;
    if (!source) {
      node_body(run, plan, pe.node, texts);
    } else if (source == run.pages_root) {
      node_body(run, plan, 0, texts);
    } else if (source->is_pages) {
      buf_bytes(texts, empty_node_body, sizeof empty_node_body - 1);
    } else if (source->is_catalog && run.pages_root) {
      catalog_body(run, plan, *source, texts);
    } else if (auto l = lengths.find(pe.num); l != lengths.end() && l->second.changed && !l->second.conflict &&
                                               !source->has_stream) {
      append_decimal(texts, l->second.len);  // the length object of a stream whose /Length was wrong
    } else if (source->text) {
      kept_text = true;
      const obj_entry &e = *source;
      // The white-space that opens the text is left out; no reference
      // begins in it.
      const std::int64_t lead = skip_pdf_ws(e.text_bytes(), e.text_len, 0);
      // A page of the tree names the root as its parent: the root is the
      // node that lists it.
      const bool tree_page = e.page_index >= 0 && run.pages_root;
      attribute_value given[inherited_key_count];
      if (e.is_page) inherited_attributes(run.table, e, memo, given);
      const page_keys keys = tree_page || e.is_page ? find_page_keys(e, given) : page_keys{};
      const std::optional<std::span<const reference_site>> sites = known_sites(run.refs, run.table, e);
      if (tree_page)
        rewrite_page_text(plan, e, keys, lead, sites, texts);
      else if (sites)  // where a walk found them
        rewrite_references_into(texts, e.text_bytes(), e.text_len, sites->data(), sites->size(), plan.new_num.data(),
                                plan.max_old, lead);
      else
        rewrite_references_into(texts, e.text_bytes() + lead, e.text_len - lead, plan.new_num.data(), plan.max_old);
      if (e.is_page) {
        buf_reset(extra);
        inherited_entries(run, plan, e, keys, given, memo, extra);
        if (extra.len) {
          buf_reset(rest);
          splice_before_close(texts, body_at, extra, rest);
        }
      }
    }

    // A stream's data as readers take it; its /Length says how long it is
    // unless it did so already in a text that stands as it was.
    const stream_plan &sp = streams[i];
    if (sp.data && (sp.state_length || !kept_text)) state_length(texts, body_at, sp.data->len, extra, rest);
    end_text(texts, at, body_at, member, sp.data ? &*sp.data : nullptr, pe.rec);
  }
  for (std::size_t i = 0; i < plan.entries.size(); ++i)
    if (text_at[i] != none) plan.entries[i].rec.text = texts.data.get() + text_at[i];
}

}  // namespace quire
