// The page offset hint table against the file (ISO 32000-1, F.4.1): the
// first page starts at its page object, each later page's part starts
// where the lengths before it add up to and holds the objects the table
// counts; /E closes the first page's part.
#include "check/check_context.h"
#include "core/format_text.h"
#include "xref/object_at.h"

namespace quire {

namespace {

// 'page_object_offset()' - where the page object of page k stands, or -1
// when it has no offset of its own.
std::int64_t page_object_offset(const check_context &c, std::size_t k) {
  const xref_entry *e = xref_find(c.x, c.tree.pages[k]);
  return e && e->kind == xref_kind::in_use ? e->offset() : -1;
}

// 'objects_between()' - the objects of the layout from place b up to place
// e, the hint stream left out.
std::int64_t objects_between(const check_context &c, std::int32_t b, std::int32_t e) {
  std::int64_t n = e - b;
  if (c.hint_place >= b && c.hint_place < e) --n;
  return n;
}

// 'is_boundary()' - whether offset is where an object, a table or the file begins or ends.
bool is_boundary(const check_context &c, std::int64_t offset) {
  if (offset == c.len || place_at(c.layout, offset) >= 0) return true;
  for (const xref_section &s : c.x.sections)
    if (s.start == offset) return true;
  return false;
}

// 'check_first_part_end()' - /E against the end of the first page's part:
// from the end of its last object's "endobj" to where the next object begins.
void check_first_part_end(check_context &c) {
  const std::int64_t e = c.lin.first_end;
  if (c.first_part_end < 0 || e < 0) return;
  std::int32_t last = first_place_from(c.layout, c.first_part_end) - 1;
  if (last == c.hint_place) --last;
  if (last < 0) return;
  const placed_object &p = c.layout.objects[static_cast<std::size_t>(last)];
  const indirect_object o = read_object_at(c.t, c.len, p.offset);
  const std::int64_t lo = o.end >= 0 ? o.end : p.end;
  if (e >= lo && e <= c.first_part_end) return;
  c.out.error(format_text("/E is %ld, but the first page's part ends at %ld (its last object, %ld, ends at %ld)",
                          static_cast<long>(e), static_cast<long>(c.first_part_end), static_cast<long>(p.num),
                          static_cast<long>(lo)),
              c.lin.num, e);
}

// 'check_first_part_entries()' - every object of the first page's part is
// listed by the first-page cross-reference section.
void check_first_part_entries(check_context &c) {
  static const char *const unlisted = "objects of the first page's part that the first-page section does not list";
  if (c.first_section < 0 || c.first_part_end < 0) return;
  for (std::uint32_t i : c.x.newest) {
    const xref_entry &e = c.x.entries[i];
    if (e.kind != xref_kind::in_use || e.offset() >= c.first_part_end) continue;
    const xref_section &s = c.x.sections[static_cast<std::size_t>(e.section)];
    if (e.section == c.first_section || (s.via == xref_via::xref_stm && s.named_by == c.first_section)) continue;
    if (c.out.room(unlisted, fault_grade::error))
      c.out.error(format_text("object %ld at offset %ld lies in the first page's part, but the first-page "
                              "cross-reference section does not list it",
                              static_cast<long>(e.num), static_cast<long>(e.offset())),
                  e.num, e.offset());
  }
}

}  // namespace

void check_page_offsets(check_context &c) {
  const std::size_t pages = c.tree.pages.size();
  const page_offset_table &t = c.page_offsets;
  const bool usable = c.hints_read && t.complete && t.pages.size() == pages && pages > 0;
  if (usable) {
    static const char *const misplaced = "pages that do not start where the page offset hint table says";
    static const char *const miscounted = "pages whose object counts differ from the page offset hint table";
    const hint_table which = hint_table::page_offset;
    std::int64_t h = t.header.first_page_location;
    c.page_begin.assign(pages, -1);
    c.page_end.assign(pages, -1);
    std::int32_t reached = 0;  // the end of the last part taken
    for (std::size_t k = 0; k < pages; ++k) {
      const page_offset_entry &p = t.pages[k];
      const std::int64_t begin = hint_to_file(c.lin, h), end = hint_to_file(c.lin, h + p.length);
      h += p.length;
      const std::int64_t num = c.tree.pages[k];
      const std::int64_t actual = page_object_offset(c, k);
      const auto entry = static_cast<std::int64_t>(k);
      if (k == 0 && actual >= 0 && begin != actual) {
        c.out.error(format_text("the page offset hint table puts the first page at offset %ld, but its page object "
                                "(object %ld) stands at %ld",
                                static_cast<long>(begin), static_cast<long>(num), static_cast<long>(actual)),
                    num, actual, which, 0);
      } else if (k > 0 && actual >= 0 && begin != actual && c.out.room(misplaced, fault_grade::error)) {
        c.out.error(format_text("the page offset hint table puts page %zu at offset %ld, but its page object "
                                "(object %ld) stands at %ld",
                                k, static_cast<long>(begin), static_cast<long>(num), static_cast<long>(actual)),
                    num, actual, which, entry);
      }
      // Where the page's part begins and ends among the objects: at the page
      // objects of this page and the next when the table puts them right.
      const std::int32_t b = begin == actual && actual >= 0 ? place_of(c.layout, c.x, num)
                                                            : first_place_from(c.layout, begin);
      const std::int32_t e = k + 1 < pages && end == page_object_offset(c, k + 1)
                                 ? place_of(c.layout, c.x, c.tree.pages[k + 1])
                                 : first_place_from(c.layout, end);
      // Parts follow one another: a range that reaches back into the one
      // before is not one the parts can be checked against.
      const bool follows = b >= reached && e >= b;
      c.page_begin[k] = follows ? b : -1;
      c.page_end[k] = follows ? e : -1;
      if (follows) reached = e;
      const std::int64_t held = objects_between(c, b, e);
      if (held != p.objects && c.out.room(miscounted, fault_grade::deviation))
        c.out.deviation(format_text("the page offset hint table counts %ld objects for page %zu, its part (offsets "
                                    "%ld to %ld) holds %ld",
                                    static_cast<long>(p.objects), k, static_cast<long>(begin),
                                    static_cast<long>(end), static_cast<long>(held)),
                        num, begin, which, entry);
      if (k + 1 == pages && !is_boundary(c, end))
        c.out.deviation(format_text("the page offset hint table's length of the last page, %ld, ends at offset %ld, "
                                    "inside an object",
                                    static_cast<long>(p.length), static_cast<long>(end)),
                        num, end, which, entry);
    }

    // Shared references: none for the first page, and only groups the
    // shared object table has.
    if (t.pages[0].shared_count > 0)
      c.out.deviation(format_text("the page offset hint table lists %ld shared object references for the first "
                                  "page, whose part holds all it uses",
                                  static_cast<long>(t.pages[0].shared_count)),
                      c.tree.pages[0], -1, which, 0);
    if (c.shared_objects.complete) {
      static const char *const beyond = "shared object identifiers beyond the shared object hint table";
      const std::uint32_t groups = c.shared_objects.header.entries;
      for (std::size_t k = 1; k < pages && !t.shared_ids.empty(); ++k) {
        const page_offset_entry &p = t.pages[k];
        for (std::int64_t r = 0; r < p.shared_count; ++r) {
          const std::uint32_t id = t.shared_ids[static_cast<std::size_t>(p.shared_begin + r)];
          if (id < groups || !c.out.room(beyond, fault_grade::error)) continue;
          c.out.error(format_text("the page offset hint table's entry for page %zu names shared object group %u, "
                                  "but the shared object hint table has %u",
                                  k, id, groups),
                      c.tree.pages[k], -1, which, static_cast<std::int64_t>(k));
        }
      }
    }
    c.out.close();
  }

  // The end of the first page's part: the second page's page object, or
  // for a single page the end of the last object the first-page section
  // lists (the hint stream left out), whatever the tables say.
  if (pages >= 2 && page_object_offset(c, 1) >= 0) {
    c.first_part_end = page_object_offset(c, 1);
  } else if (c.first_section >= 0) {
    std::int64_t last = -1;
    for (const xref_entry &e : section_entries(c.x, c.x.sections[static_cast<std::size_t>(c.first_section)])) {
      if (e.kind != xref_kind::in_use || e.offset() == c.lin.hint_offset) continue;
      if (place_at(c.layout, e.offset()) >= 0 && e.offset() > last) last = e.offset();
    }
    const std::int32_t p = last >= 0 ? place_at(c.layout, last) : -1;
    if (p >= 0) c.first_part_end = c.layout.objects[static_cast<std::size_t>(p)].end;
  }
  check_first_part_end(c);
  check_first_part_entries(c);
  c.out.close();
}

}  // namespace quire
