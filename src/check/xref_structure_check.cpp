// The cross-reference data of a linearized file (ISO 32000-1, F.3): the
// first-page section right after the linearization dictionary, naming the
// main section through /Prev; /T at the main section; every entry on the
// object it names; nothing newer than the first-page section.
#include <algorithm>
#include <utility>

#include "check/check_context.h"
#include "check/duplicate_keys.h"
#include "core/format_text.h"
#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/white_space.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"

namespace quire {

namespace {

const char *section_name(const check_context &c, std::int32_t i) {
  return i == c.first_section ? "first-page" : i == c.main_section ? "main" : "older";
}

// 'check_entries()' - every in-use entry of section i on the header of the
// object it names.
void check_entries(check_context &c, std::int32_t i) {
  static const char *const misses = "cross-reference entries that miss their objects";
  static const char *const spaced = "cross-reference entries that point at white-space before their objects";
  const xref_section &s = c.x.sections[static_cast<std::size_t>(i)];
  for (const xref_entry &e : section_entries(c.x, s)) {
    if (e.kind != xref_kind::in_use) continue;
    // The newest entry of a number is read through the reader, which keeps
    // what it finds for the walks; the rest is only looked at.
    if (xref_find(c.x, e.num) == &e && c.reader.start(e.num, c.out).exact) continue;
    const entry_target where = entry_target_of(c.t, c.len, e);
    if (where == entry_target::header) continue;
    if (where == entry_target::after_space) {
      if (c.out.room(spaced, fault_grade::deviation))
        c.out.deviation(format_text("the %s cross-reference section's entry for object %ld gives offset %ld, "
                                    "white-space before the object's header",
                                    section_name(c, i), static_cast<long>(e.num), static_cast<long>(e.offset())),
                        e.num, e.offset());
      continue;
    }
    if (c.out.room(misses, fault_grade::error))
      c.out.error(format_text("the %s cross-reference section's entry for object %ld gives offset %ld, where "
                              "object %ld %ld does not begin",
                              section_name(c, i), static_cast<long>(e.num), static_cast<long>(e.offset()),
                              static_cast<long>(e.num), static_cast<long>(e.gen())),
                  e.num, e.offset());
  }
}

// 'check_compressed()' - every newest compressed entry names the member its
// object stream holds at that index.
void check_compressed(check_context &c) {
  static const char *const wrong = "compressed cross-reference entries that miss their objects";
  std::vector<std::pair<std::int64_t, std::uint32_t>> order;  // by object stream, so that each is decoded once
  for (std::uint32_t i : c.x.newest)
    if (c.x.entries[i].kind == xref_kind::compressed) order.push_back({c.x.entries[i].stream_num(), i});
  std::sort(order.begin(), order.end());
  for (const auto &[stream, i] : order) {
    const xref_entry &e = c.x.entries[i];
    if (c.reader.member_at(stream, e.stream_index(), e.num, c.out)) continue;
    if (c.out.room(wrong, fault_grade::error))
      c.out.error(format_text("the cross-reference entry for object %ld names index %ld of object stream %ld, "
                              "which does not hold object %ld there",
                              static_cast<long>(e.num), static_cast<long>(e.stream_index()),
                              static_cast<long>(stream), static_cast<long>(e.num)),
                  e.num);
  }
}


}  // namespace

void check_xref_structure(check_context &c) {
  // What the reader found.
  for (const xref_fault &f : c.x.faults)
    c.out.add(f.severity == xref_severity::broken ? fault_grade::error : fault_grade::deviation, f.what, f.object,
              f.offset);
  const auto &sections = c.x.sections;
  if (sections.empty()) return;

  // The first-page section follows the linearization dictionary.
  const std::int64_t after_dict = c.lin.end >= 0 ? skip_ws_comments(c.t, c.len, c.lin.end) : -1;
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].start == after_dict) c.first_section = static_cast<std::int32_t>(i);
  if (c.first_section < 0) {
    c.out.error(format_text("no cross-reference section follows the linearization dictionary: the file's chain of "
                            "sections does not reach offset %ld",
                            static_cast<long>(after_dict)),
                -1, after_dict);
  } else if (c.first_section > 0) {
    c.out.error(format_text("the file was changed after it was linearized: %d newer cross-reference section%s "
                            "(the newest at offset %ld) come before the first-page section at offset %ld, so the "
                            "first-page section and the hint tables describe an earlier version",
                            c.first_section, c.first_section == 1 ? "" : "s",
                            static_cast<long>(sections[0].start), static_cast<long>(after_dict)),
                -1, sections[0].start);
  }

  // The main section: the one the first-page section's /Prev names.
  for (std::size_t i = 0; i < sections.size(); ++i)
    if (sections[i].via == xref_via::prev && sections[i].named_by == c.first_section && c.first_section >= 0)
      c.main_section = static_cast<std::int32_t>(i);
  if (c.first_section >= 0 && c.main_section < 0 && sections[static_cast<std::size_t>(c.first_section)].prev < 0 &&
      sections[static_cast<std::size_t>(c.first_section)].complete)
    c.out.error("the first-page cross-reference section's trailer has no /Prev naming the main section", -1,
                sections[static_cast<std::size_t>(c.first_section)].start);

  // /T: the main table's first entry or the main cross-reference stream's
  // object, or the white-space just before it.
  if (c.main_section >= 0 && c.lin.main_xref >= 0) {
    const xref_section &m = sections[static_cast<std::size_t>(c.main_section)];
    const std::int64_t t = c.lin.main_xref;
    const std::int64_t first = m.form == xref_form::table ? m.first_entry : m.start;
    bool ok = t == first;
    for (std::int64_t k = first - 1; !ok && k >= t && k >= 0 && is_pdf_ws(c.t[k]); --k) ok = k == t;
    if (!ok && m.form == xref_form::table)
      c.out.error(format_text("/T is %ld, but the white-space before the main cross-reference table's first "
                              "entry is at %ld",
                              static_cast<long>(t), static_cast<long>(first - 1)),
                  c.lin.num, t);
    else if (!ok)
      c.out.error(format_text("/T is %ld, but the main cross-reference stream (object %ld) begins at %ld",
                              static_cast<long>(t), static_cast<long>(m.object_num), static_cast<long>(first)),
                  c.lin.num, t);
  }

  // /Size: each section's covers the numbers it lists, and the first-page
  // trailer's, the newest, those of the whole file (ISO 32000-1, 7.5.5).
  std::int64_t top = -1;
  for (std::uint32_t i : c.x.newest) top = std::max(top, c.x.entries[i].num);
  for (std::int32_t i : {c.first_section, c.main_section}) {
    if (i < 0) continue;
    const xref_section &s = sections[static_cast<std::size_t>(i)];
    std::int64_t listed = -1;
    for (const xref_entry &e : section_entries(c.x, s)) listed = std::max(listed, e.num);
    const std::int64_t needed = (i == c.first_section ? top : listed) + 1;
    if (s.size >= 0 && s.size < needed)
      c.out.deviation(format_text("the %s cross-reference section's /Size is %ld, but the file's objects are numbered "
                                  "up to %ld",
                                  section_name(c, i), static_cast<long>(s.size), static_cast<long>(needed - 1)),
                      s.object_num, s.dict_pos);
  }

  // Sections older than the main one.
  int older = 0;
  std::int64_t oldest = -1;
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto k = static_cast<std::int32_t>(i);
    if (k <= c.main_section || k == c.first_section) continue;
    if (sections[i].via == xref_via::xref_stm && sections[i].named_by == c.main_section) continue;
    ++older;
    oldest = sections[i].start;
  }
  if (c.main_section >= 0 && older > 0)
    c.out.deviation(format_text("%d cross-reference section%s older than the main one (the oldest at offset %ld): "
                                "the file keeps data of an earlier version",
                                older, older == 1 ? "" : "s", static_cast<long>(oldest)),
                    -1, oldest);

  // The trailers and the document information dictionary they name (each
  // one once).
  std::int64_t info_seen = -1;
  for (std::int32_t i : {c.first_section, c.main_section}) {
    if (i < 0) continue;
    const xref_section &s = sections[static_cast<std::size_t>(i)];
    std::vector<dict_entry> entries;
    if (s.dict_pos < 0 || !split_dict_entries(c.t + s.dict_pos, s.dict_len, entries)) continue;
    note_duplicate_keys(c.t + s.dict_pos, entries,
                        i == c.first_section ? "the first-page section's trailer at offset %ld"
                                             : "the main section's trailer at offset %ld",
                        s.dict_pos, s.object_num, s.dict_pos, c.out);
    const pdf_dict d{c.t + s.dict_pos, s.dict_len, &entries};
    const dict_entry *info = dict_find(d, "Info");
    std::int64_t num = -1, gen = 0;
    if (!info || !value_ref(d, *info, &num, &gen) || num == info_seen) continue;
    info_seen = num;
    std::vector<dict_entry> info_entries;
    const object_view v = c.reader.read(num, c.out, &info_entries);
    if (v.found && !info_entries.empty())
      note_duplicate_keys(v.t + v.value_pos, info_entries, "the document information (object %ld)", num, num, -1,
                          c.out);
  }
  c.out.close();

  // The catalog, which the first-page trailer names.
  if (c.first_section >= 0 && trailer_root(c, c.first_section) < 0)
    c.out.error("the first-page cross-reference section's trailer has no /Root", -1,
                sections[static_cast<std::size_t>(c.first_section)].dict_pos);
}

void check_xref_entries(check_context &c) {
  if (c.first_section >= 0) check_entries(c, c.first_section);
  if (c.main_section >= 0) check_entries(c, c.main_section);
  check_compressed(c);
  c.out.close();
}


}  // namespace quire
