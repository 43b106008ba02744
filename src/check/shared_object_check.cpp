// The shared object hint table against the file (ISO 32000-1, F.4.2): its
// first entries describe the first page's objects from its page object on,
// the rest the groups of the shared objects part from the location its
// header gives; each group's length is the bytes its objects take.
#include "check/check_context.h"
#include "core/format_text.h"

namespace quire {

namespace {

// 'next_place()' - the place after p, the hint stream passed over (the
// tables count as if it were not there).
std::int32_t next_place(const check_context &c, std::int32_t p) {
  ++p;
  if (p == c.hint_place) ++p;
  return p;
}

// 'walk_groups()' - groups [from, to) of the table, from place p on: each
// group's first place, and a fault where a group's length is not the bytes
// its objects take. Stops where the layout ends before the groups do.
void walk_groups(check_context &c, std::uint32_t from, std::uint32_t to, std::int32_t p) {
  static const char *const lengths = "shared object groups whose lengths differ from their objects";
  const auto count = static_cast<std::int32_t>(c.layout.objects.size());
  for (std::uint32_t g = from; g < to; ++g) {
    if (p < 0 || p >= count) {
      c.out.deviation(format_text("the shared object hint table has %u groups from entry %u on, but the file's "
                                  "objects end after %u of them",
                                  to - from, from, g - from),
                      -1, -1, hint_table::shared_object, g);
      return;
    }
    c.group_begin[g] = p;
    const shared_object_entry &e = c.shared_objects.groups[g];
    std::int64_t bytes = 0;
    std::int32_t q = p;
    for (std::int64_t k = 0; k < e.objects && q < count; ++k, q = next_place(c, q)) {
      const placed_object &o = c.layout.objects[static_cast<std::size_t>(q)];
      bytes += o.end - o.offset;
    }
    if (bytes != e.length && c.out.room(lengths, fault_grade::deviation)) {
      const placed_object &o = c.layout.objects[static_cast<std::size_t>(p)];
      c.out.deviation(format_text("the shared object hint table gives group %u (%s) a length of %ld, its %ld "
                                  "object%s take%s %ld bytes",
                                  g, object_place_text(c, p).c_str(), static_cast<long>(e.length),
                                  static_cast<long>(e.objects), e.objects == 1 ? "" : "s", e.objects == 1 ? "s" : "",
                                  static_cast<long>(bytes)),
                      o.num, o.offset, hint_table::shared_object, g);
    }
    p = q;
  }
}

// 'check_empty_shared_part()' - a table without shared groups that still
// names where the shared objects part would begin: the first object after
// the last page's part, the hint stream passed over. (A header of zeros, the
// other way to say there are none, is not checked.)
void check_empty_shared_part(check_context &c, const shared_object_header &h) {
  const std::int64_t at = hint_to_file(c.lin, h.first_location);
  const std::int32_t p = place_at(c.layout, at);
  if (p < 0) {
    c.out.deviation(format_text("the shared object hint table has no shared groups, but puts their first object "
                                "(object %u) at offset %ld, where no object begins",
                                h.first_object, static_cast<long>(at)),
                    h.first_object, at, hint_table::shared_object, h.first_page_entries);
    return;
  }
  const placed_object &o = c.layout.objects[static_cast<std::size_t>(p)];
  if (o.num != h.first_object) {
    c.out.deviation(format_text("the shared object hint table names object %u as where the shared objects would "
                                "begin, but object %ld stands at its location %ld",
                                h.first_object, static_cast<long>(o.num), static_cast<long>(at)),
                    o.num, at, hint_table::shared_object, h.first_page_entries);
    return;
  }
  if (c.page_end.empty() || c.page_end.back() < 0) return;
  std::int32_t after = c.page_end.back();
  if (after == c.hint_place) after = next_place(c, after);
  if (p != after)
    c.out.deviation(format_text("the shared object hint table has no shared groups and puts where they would "
                                "begin at offset %ld, which is not the end of the last page's part",
                                static_cast<long>(at)),
                    o.num, at, hint_table::shared_object, h.first_page_entries);
}

}  // namespace

void check_shared_objects(check_context &c) {
  const shared_object_table &t = c.shared_objects;
  if (!c.hints_read || !t.complete) return;
  const shared_object_header &h = t.header;
  c.group_begin.assign(t.groups.size(), -1);

  // The first page's objects, from its page object on.
  const std::int32_t first = c.first_page_offset >= 0 ? place_at(c.layout, c.first_page_offset) : -1;
  if (first >= 0) walk_groups(c, 0, h.first_page_entries, first);

  // The shared objects part.
  if (h.entries > h.first_page_entries) {
    const std::int64_t at = hint_to_file(c.lin, h.first_location);
    const std::int32_t p = place_at(c.layout, at);
    if (p < 0) {
      c.out.error(format_text("the shared object hint table puts the first shared object (object %u) at offset "
                              "%ld, where no object begins",
                              h.first_object, static_cast<long>(at)),
                  h.first_object, at, hint_table::shared_object, h.first_page_entries);
    } else {
      const placed_object &o = c.layout.objects[static_cast<std::size_t>(p)];
      if (o.num != h.first_object)
        c.out.deviation(format_text("the shared object hint table names object %u as the first shared object, but "
                                    "object %ld stands at its location %ld",
                                    h.first_object, static_cast<long>(o.num), static_cast<long>(at)),
                        o.num, at, hint_table::shared_object, h.first_page_entries);
      walk_groups(c, h.first_page_entries, h.entries, p);
    }
  } else if (h.first_object != 0 || h.first_location != 0) {
    check_empty_shared_part(c, h);
  }
  c.out.close();
}

void check_outline_table(check_context &c) {
  if (!c.hints_read || !c.has_outline_table || !c.outlines.complete) return;
  const outline_hint_table &t = c.outlines;
  const hint_table which = hint_table::outline;
  if (c.tree.outlines < 0) {
    c.out.deviation("the hint stream has an outline hint table, but the catalog has no /Outlines", -1, -1, which);
    return;
  }
  // The first object of the group: the outline dictionary, or the object
  // stream that holds it.
  const std::int64_t at = hint_to_file(c.lin, t.location), end = hint_to_file(c.lin, t.location + t.length);
  const std::int32_t p = place_at(c.layout, at);
  const std::int32_t outlines = place_of(c.layout, c.x, c.tree.outlines);
  if (outlines >= 0 && t.first_object != c.layout.objects[static_cast<std::size_t>(outlines)].num)
    c.out.deviation(format_text("the outline hint table's first object is %u, but the catalog's /Outlines is "
                                "object %ld, which stands as %s",
                                t.first_object, static_cast<long>(c.tree.outlines),
                                object_place_text(c, outlines).c_str()),
                    c.tree.outlines, -1, which);
  if (outlines >= 0 && p != outlines) {
    c.out.deviation(format_text("the outline hint table puts the outlines at offset %ld, but their first object "
                                "(%s) stands elsewhere",
                                static_cast<long>(at), object_place_text(c, outlines).c_str()),
                    c.tree.outlines, at, which);
    return;
  }
  if (p < 0) return;
  std::int64_t held = first_place_from(c.layout, end) - p;
  if (c.hint_place >= p && c.hint_place < p + held) --held;
  if (held != t.objects)
    c.out.deviation(format_text("the outline hint table counts %u objects, its group (offsets %ld to %ld) holds %ld",
                                t.objects, static_cast<long>(at), static_cast<long>(end), static_cast<long>(held)),
                    c.tree.outlines, at, which);
}

}  // namespace quire
