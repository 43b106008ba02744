// The parts of a linearized file against what each page uses (ISO 32000-1,
// F.3): the objects a page reaches from its page object, through every
// reference of the objects' dictionaries and arrays but not past another
// page, a page tree node or the catalog, stand in its own part, or in the
// first page's part or the shared objects part where its page offset entry
// lists their group; the first page's stand in the first page's part; what
// the outlines reach stands in the outline hint table's group. The walks go
// through members of object streams, but only objects that stand in the
// file are held to the parts.
#include <algorithm>
#include <vector>

#include "check/check_context.h"
#include "check/dict_scan.h"
#include "core/format_text.h"
#include "lex/dict_entries.h"
#include "lex/name_token.h"
#include "lex/token.h"
#include "lex/white_space.h"
#include "xref/pdf_value.h"

namespace quire {

namespace {

enum : std::uint8_t { role_none, role_stop };

// The walks over references, one per page (and one for the outlines), with
// the references of each object read once for all of them.
struct reach_walk {
  explicit reach_walk(check_context &ctx)
      : c(ctx),
        role(ctx.x.entries.size(), role_none),
        stamp(ctx.x.entries.size(), -1),
        refs_begin(ctx.x.entries.size(), -1),
        refs_count(ctx.x.entries.size(), 0),
        place_stamp(ctx.layout.objects.size(), -1),
        budget(64 * static_cast<std::int64_t>(ctx.x.newest.size()) + (std::int64_t{1} << 24)) {}

  check_context &c;
  std::vector<std::uint8_t> role;        // by entry index
  std::vector<std::int32_t> stamp;       // by entry index: the last walk that reached it
  std::vector<std::int64_t> refs_begin;  // by entry index: where its references start in refs, -1 until read
  std::vector<std::int32_t> refs_count;
  std::vector<std::int64_t> refs;
  std::vector<std::int32_t> place_stamp;  // by place: the last walk that reached it
  std::vector<std::int64_t> stack;
  std::vector<std::int32_t> places;         // the places of the objects the last walk reached
  std::vector<std::int32_t> member_places;  // those of the object streams of the members it reached
  std::int64_t budget;               // objects visited that all walks together may take

  void stop_at(std::int64_t num) {
    const std::size_t i = c.reader.slot(num);
    if (i != SIZE_MAX) role[i] = role_stop;
  }

  void reach_place(std::int32_t id, std::int32_t place, std::vector<std::int32_t> &list) {
    if (place < 0 || place_stamp[static_cast<std::size_t>(place)] == id) return;
    place_stamp[static_cast<std::size_t>(place)] = id;
    list.push_back(place);
  }

  // 'read_references()' - the references of object num's value (a
  // stream's dictionary, not its data), appended to refs. A page, a page
  // tree node or a catalog by its /Type, met where the page tree does not
  // name it, is a place where walks stop, as those it names are: false.
  bool read_references(std::int64_t num) {
    static const char *const type_key[] = {"Type"};
    const object_start v = c.reader.start(num, c.out);
    if (!v.found) return true;
    if (v.pos + 1 < v.len && v.t[v.pos] == '<' && v.t[v.pos + 1] == '<') {
      const std::size_t before = refs.size();
      const dict_scan d = scan_dictionary(v.t, v.len, v.pos, type_key, 1, 0, &refs);
      if (d.end < 0) {
        refs.resize(before);
        c.reader.unreadable_object(num, v.offset, c.out);
        return true;
      }
      if (d.key[0] >= 0) {
        const std::int64_t type = skip_ws_comments(v.t, d.end, regular_run_end(v.t, d.end, d.key[0] + 1));
        const std::int64_t type_end = type < d.end && v.t[type] == '/' ? regular_run_end(v.t, d.end, type + 1) : type;
        for (const char *stop : {"Page", "Pages", "Catalog"})
          if (type_end > type && name_is(v.t, type + 1, type_end, stop)) {
            refs.resize(before);
            return false;
          }
      }
      return true;
    }
    const std::int64_t end = value_end(v.t, v.len, v.pos);
    if (end < 0)
      c.reader.unreadable_object(num, v.offset, c.out);
    else
      collect_references(v.t, v.pos, end, refs);
    return true;
  }

  // 'walk()' - walk id from the references in roots; false when the
  // budget ran out.
  bool walk(std::int32_t id, const std::vector<std::int64_t> &roots) {
    places.clear();
    member_places.clear();
    stack.assign(roots.begin(), roots.end());
    while (!stack.empty()) {
      const std::int64_t num = stack.back();
      stack.pop_back();
      const std::size_t i = c.reader.slot(num);
      if (i == SIZE_MAX || stamp[i] == id || role[i] == role_stop) continue;
      stamp[i] = id;
      if (--budget < 0) return false;
      if (refs_begin[i] < 0) {
        refs_begin[i] = static_cast<std::int64_t>(refs.size());
        if (!read_references(num)) role[i] = role_stop;
        refs_count[i] = static_cast<std::int32_t>(static_cast<std::int64_t>(refs.size()) - refs_begin[i]);
        if (role[i] == role_stop) continue;
      }
      // Only objects that stand in the file are held to the parts: a member
      // of an object stream is in no part of its own, and the hint tables
      // count its stream, which may hold members of several parts.
      if (c.x.entries[i].kind == xref_kind::in_use)
        reach_place(id, c.layout.place_of_entry[i], places);
      else
        reach_place(id, c.layout.place_of_entry[i], member_places);
      for (std::int32_t k = 0; k < refs_count[i]; ++k) {
        const std::int64_t r = refs[static_cast<std::size_t>(refs_begin[i] + k)];
        c.reader.prefetch(r);
        stack.push_back(r);
      }
    }
    return true;
  }
};

// The references of the /Resources a node hands down, kept for the pages
// after it that inherit from the same node (they follow one another).
struct inherited_resources {
  std::int64_t from = -1;
  std::vector<std::int64_t> refs;
};

// 'page_roots()' - the references a page's walk starts from: its entries
// but /Parent and /Thumb, and the /Resources it inherits.
void page_roots(check_context &c, std::size_t k, inherited_resources &last, std::vector<std::int64_t> &roots) {
  const auto &t = c.tree;
  roots.assign(t.refs.begin() + t.refs_begin[k], t.refs.begin() + t.refs_begin[k + 1]);
  const std::int64_t from = t.resources_from[k];
  if (from < 0) return;
  if (from != last.from) {
    last.from = from;
    last.refs.clear();
    std::vector<dict_entry> entries;
    const object_view n = c.reader.read(from, c.out, &entries);
    if (n.found) {
      const pdf_dict d{n.t + n.value_pos, n.value_end - n.value_pos, &entries};
      const dict_entry *r = dict_find(d, "Resources");
      if (r) collect_references(d.t, r->value_pos, r->value_pos + r->value_len, last.refs);
    }
  }
  roots.insert(roots.end(), last.refs.begin(), last.refs.end());
}

// 'listed_first()' - whether the object that stands as num (itself or its
// object stream) has its entry in the first-page section.
bool listed_first(const check_context &c, std::int64_t num) {
  const xref_entry *e = xref_find(c.x, num);
  if (!e || c.first_section < 0) return false;
  const xref_section &s = c.x.sections[static_cast<std::size_t>(e->section)];
  return e->section == c.first_section || (s.via == xref_via::xref_stm && s.named_by == c.first_section);
}

}  // namespace

void check_part_structure(check_context &c) {
  const std::size_t pages = c.tree.pages.size();
  if (pages == 0 || c.first_part_end < 0) return;
  reach_walk w(c);
  for (std::int64_t p : c.tree.pages) w.stop_at(p);
  for (std::int64_t n : c.tree.nodes) w.stop_at(n);
  w.stop_at(c.tree.catalog);

  // Which page's part, and which shared object group, each place is in.
  const auto places = c.layout.objects.size();
  const bool have_pages = c.page_begin.size() == pages;
  std::vector<std::int32_t> page_of(places, -1), group_of(places, -1);
  if (have_pages)
    for (std::size_t k = 1; k < pages; ++k)
      for (std::int32_t p = std::max(c.page_begin[k], 0); p < c.page_end[k]; ++p)
        page_of[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(k);
  for (std::size_t g = 0; g < c.group_begin.size(); ++g) {
    std::int32_t p = c.group_begin[g];
    for (std::int64_t n = 0; p >= 0 && n < c.shared_objects.groups[g].objects && p < static_cast<std::int32_t>(places);
         ++n, ++p) {
      if (p == c.hint_place) ++p;
      if (p < static_cast<std::int32_t>(places)) group_of[static_cast<std::size_t>(p)] = static_cast<std::int32_t>(g);
    }
  }
  const std::int32_t first_page_place = place_of(c.layout, c.x, c.tree.pages[0]);

  static const char *const first_outside = "objects the first page uses that stand past its part";
  static const char *const first_missing =
      "objects the first page uses that stand past its part and that the first-page section does not list";
  static const char *const elsewhere = "objects a page uses that stand in another page's part";
  static const char *const unlisted = "shared object groups a page uses that its entry does not list";
  static const char *const unused = "shared object groups a page lists that it does not use";
  static const char *const strays = "objects in a page's part that the page does not use";
  const hint_table which = hint_table::page_offset;
  const page_offset_table &t = c.page_offsets;
  std::vector<std::int64_t> roots;
  inherited_resources inherited;
  std::vector<std::uint8_t> needed(c.group_begin.size(), 0), listed(c.group_begin.size(), 0);
  std::vector<std::int32_t> needed_by(c.group_begin.size(), -1);
  std::vector<std::uint32_t> touched;
  for (std::size_t k = 0; k < pages; ++k) {
    // The next page's objects are asked for while this page's are walked.
    if (k + 1 < pages)
      for (std::int64_t r = c.tree.refs_begin[k + 1]; r < c.tree.refs_begin[k + 2]; ++r)
        c.reader.prefetch(c.tree.refs[static_cast<std::size_t>(r)]);
    page_roots(c, k, inherited, roots);
    const auto id = static_cast<std::int32_t>(k);
    if (!w.walk(id, roots)) {
      c.out.deviation(format_text("the part structure is checked only up to page %zu: the pages share more objects "
                                  "than the check follows",
                                  k));
      break;
    }
    const std::int64_t page_num = c.tree.pages[k];
    if (k == 0) {
      for (std::int32_t p : w.places) {
        const placed_object &o = c.layout.objects[static_cast<std::size_t>(p)];
        if (o.offset >= c.first_part_end && listed_first(c, o.num)) {
          // A viewer finds it through the first-page section, with a request of its own.
          if (c.out.room(first_outside, fault_grade::deviation))
            c.out.deviation(format_text("the first page uses %s, which stands past the end of its part at %ld",
                                        object_place_text(c, p).c_str(), static_cast<long>(c.first_part_end)),
                            o.num, o.offset, which, 0);
        } else if (o.offset >= c.first_part_end && c.out.room(first_missing, fault_grade::error)) {
          // Only the main section, at the end of the file, says where it is.
          c.out.error(format_text("the first page uses %s, which stands past the end of its part at %ld, where "
                                  "only the main cross-reference section finds it",
                                  object_place_text(c, p).c_str(), static_cast<long>(c.first_part_end)),
                      o.num, o.offset, which, 0);
        }
      }
      continue;
    }
    if (!have_pages || c.page_begin[k] < 0) continue;

    // Where each object it uses stands. The groups it needs and lists are
    // kept in touched, so that only those are looked at and cleared again.
    touched.clear();
    auto touch = [&](std::uint32_t g) {
      if (!needed[g] && !listed[g]) touched.push_back(g);
    };
    w.reach_place(id, place_of(c.layout, c.x, page_num), w.places);
    for (std::int32_t p : w.places) {
      const auto up = static_cast<std::size_t>(p);
      if (p >= c.page_begin[k] && p < c.page_end[k]) continue;
      if (first_page_place >= 0 && p < first_page_place) continue;  // the document-level objects
      if (group_of[up] >= 0) {
        const auto g = static_cast<std::uint32_t>(group_of[up]);
        touch(g);
        needed[g] = 1;
        needed_by[g] = p;
        continue;
      }
      if (page_of[up] >= 0 && c.out.room(elsewhere, fault_grade::deviation)) {
        const placed_object &o = c.layout.objects[up];
        c.out.deviation(format_text("page %zu uses %s, which stands in the part of page %d", k,
                                    object_place_text(c, p).c_str(), page_of[up]),
                        o.num, o.offset, which, static_cast<std::int64_t>(k));
      }
    }

    // Object streams that hold what it uses: in its part, or in a group it
    // may list.
    for (std::int32_t p : w.member_places) {
      const auto up = static_cast<std::size_t>(p);
      if (group_of[up] >= 0 && !(p >= c.page_begin[k] && p < c.page_end[k]) &&
          needed[static_cast<std::size_t>(group_of[up])] == 0) {
        const auto g = static_cast<std::uint32_t>(group_of[up]);
        touch(g);
        needed[g] = 2;
        needed_by[g] = p;
      }
    }

    // Its part holds only what it uses.
    for (std::int32_t p = c.page_begin[k]; p < c.page_end[k]; ++p) {
      if (p == c.hint_place || w.place_stamp[static_cast<std::size_t>(p)] == id) continue;
      if (!c.out.room(strays, fault_grade::deviation)) continue;
      const placed_object &o = c.layout.objects[static_cast<std::size_t>(p)];
      c.out.deviation(format_text("%s stands in the part of page %zu, which does not use it",
                                  object_place_text(c, p).c_str(), k),
                      o.num, o.offset, which, static_cast<std::int64_t>(k));
    }

    // The groups its entry lists against the groups it uses. Identifiers of
    // 0 bits are all 0: one group, however many times it is listed.
    if (t.complete && t.pages.size() == pages && !c.group_begin.empty()) {
      const page_offset_entry &e = t.pages[k];
      const std::int64_t listed_ids = t.shared_ids.empty() ? std::min<std::int64_t>(e.shared_count, 1) : e.shared_count;
      for (std::int64_t r = 0; r < listed_ids; ++r) {
        const std::uint32_t g = t.shared_ids.empty() ? 0 : t.shared_ids[static_cast<std::size_t>(e.shared_begin + r)];
        if (g >= listed.size()) continue;
        touch(g);
        listed[g] = 1;
      }
      for (const std::uint32_t g : touched) {
        // A group needed only for the members of an object stream in it is
        // not held against the entry: such a stream may hold what other
        // pages use.
        if (needed[g] == 1 && !listed[g] && c.out.room(unlisted, fault_grade::deviation)) {
          const placed_object &o = c.layout.objects[static_cast<std::size_t>(needed_by[g])];
          c.out.deviation(format_text("page %zu uses %s in shared object group %u, which its page offset hint "
                                      "table entry does not list",
                                      k, object_place_text(c, needed_by[g]).c_str(), g),
                          o.num, o.offset, which, static_cast<std::int64_t>(k));
        }
        if (listed[g] && !needed[g] && c.out.room(unused, fault_grade::deviation))
          c.out.deviation(format_text("the page offset hint table's entry for page %zu lists shared object group "
                                      "%u, which the page does not use",
                                      k, g),
                          page_num, -1, which, static_cast<std::int64_t>(k));
      }
    }
    for (const std::uint32_t g : touched) needed[g] = listed[g] = 0;
  }
  c.out.close();

  // What the outlines reach, within the outline hint table's group.
  if (!c.has_outline_table || !c.outlines.complete || c.tree.outlines < 0) return;
  const std::int32_t begin = place_of(c.layout, c.x, c.tree.outlines);
  if (begin < 0) return;
  std::int32_t end = begin;
  for (std::uint32_t n = 0; n < c.outlines.objects && end < static_cast<std::int32_t>(places); ++n, ++end)
    if (end == c.hint_place) ++end;
  static const char *const loose = "objects the outlines reach that stand outside the outline hint table's group";
  if (!w.walk(static_cast<std::int32_t>(pages), {c.tree.outlines})) return;
  for (std::int32_t p : w.places) {
    if ((p >= begin && p < end) || !c.out.room(loose, fault_grade::deviation)) continue;
    const placed_object &o = c.layout.objects[static_cast<std::size_t>(p)];
    c.out.deviation(format_text("the outlines reach %s, which stands outside the outline hint table's group",
                                object_place_text(c, p).c_str()),
                    o.num, o.offset, hint_table::outline);
  }
  c.out.close();
}

}  // namespace quire
