// Following the chain of cross-reference sections, and the newest entry of
// each object number.
#include "xref/read_xref.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "lex/char_class.h"
#include "lex/digits.h"
#include "lex/token.h"
#include "lex/white_space.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"
#include "xref/xref_section_reader.h"

namespace quire {

namespace {

// Limits the length of the chain, and with it the cost of the search through earlier sections that
// read_section makes for each new one.
constexpr std::size_t max_sections = 4096;

// 'section_kind_at()' - 1 for "xref", 2 for an object header, 0 for neither.
int section_kind_at(const unsigned char *t, std::int64_t len, std::int64_t i) {
  if (token_is_at(t, len, i, "xref")) return 1;
  std::int64_t num = 0, gen = 0, after = 0;
  return object_header_at(t, len, i, &num, &gen, &after) ? 2 : 0;
}

const char *via_text(xref_via via) {
  switch (via) {
    case xref_via::startxref:
      return "startxref";
    case xref_via::prev:
      return "/Prev";
    case xref_via::xref_stm:
      return "/XRefStm";
  }
  return "";
}

// 'read_section()' - the section at offset, reached by via from named_by;
// false when none could be read there.
bool read_section(section_reader &r, std::int64_t offset, xref_via via, std::int32_t named_by) {
  xref_data &x = r.x;
  // The index the section will get once it is pushed. The irregular fault below already uses it,
  // before the section is in x.sections.
  const auto index = static_cast<std::int32_t>(x.sections.size());
  const char *how = via_text(via);
  // Checked before anything is looked at, as the code below reads the file's bytes at offset.
  if (offset < 0 || offset >= r.len) {
    r.fault(xref_severity::broken, named_by, offset, -1,
            format_text("%s gives offset %ld, outside the file of %ld bytes", how, static_cast<long>(offset),
                        static_cast<long>(r.len)));
    return false;
  }
  // Without this search, a /Prev that leads back to an earlier section would be followed round and
  // round until max_sections stopped it.
  for (const xref_section &s : x.sections) {
    if (s.offset == offset) {
      r.fault(xref_severity::broken, named_by, offset, -1,
              format_text("%s gives offset %ld, of a cross-reference section read before (a loop)", how,
                          static_cast<long>(offset)));
      return false;
    }
  }
  if (x.sections.size() >= max_sections) {
    r.fault(xref_severity::broken, named_by, offset, -1,
            format_text("more than %zu cross-reference sections", max_sections));
    return false;
  }

  std::int64_t start = offset;
  int kind = section_kind_at(r.t, r.len, start);
  // The exact offset is tried first; only when nothing begins there is white space skipped and the
  // test repeated, which costs an irregular fault but lets the reading go on.
  if (kind == 0) {
    start = skip_pdf_ws(r.t, r.len, offset);
    kind = section_kind_at(r.t, r.len, start);
    if (kind == 0) {
      r.fault(xref_severity::broken, named_by, offset, -1,
              format_text("%s gives offset %ld, where no cross-reference section begins", how,
                          static_cast<long>(offset)));
      return false;
    }
    r.fault(xref_severity::irregular, index, offset, -1,
            format_text("%s gives offset %ld, which is white-space before the cross-reference section at %ld", how,
                        static_cast<long>(offset), static_cast<long>(start)));
  }

  xref_section s;
  s.via = via;
  s.named_by = named_by;
  s.offset = offset;
  s.start = start;
  // Stored before its body is read, because the two readers are given only the index. The section
  // therefore stays in x.sections even when its body turns out to be unreadable.
  x.sections.push_back(std::move(s));
  if (kind == 1)
    read_table_section(r, index);
  else
    read_stream_section(r, index);
  // True says that a section begins here, not that it was read whole: read_xref looks at the
  // section's complete flag for that.
  return true;
}

// 'mark_newest()' - take the entries of rows [from, to) of kinds that pass
// keep, for the numbers that have none yet.
template <class Keep>
void mark_newest(xref_data &x, std::vector<std::uint64_t> &seen, std::int64_t from, std::int64_t to, Keep keep) {
  // The first entry to claim a number keeps it, so the order of the calls decides which entry is
  // newest. seen must have a bit for each number in the rows, and no number may be negative.
  for (std::int64_t i = from; i < to; ++i) {
    const xref_entry &e = x.entries[static_cast<std::size_t>(i)];
    // Tested before the bit is set, so that an entry passed over here leaves its number open to a
    // later call.
    if (!keep(e)) continue;
    const auto n = static_cast<std::uint64_t>(e.num);
    // One bit for each number, 64 to a word: number 130 is bit 2 of word 2.
    std::uint64_t &word = seen[n >> 6];
    const std::uint64_t bit = std::uint64_t{1} << (n & 63);
    if (word & bit) continue;
    word |= bit;
    x.newest.push_back(static_cast<std::uint32_t>(i));
  }
}

// 'build_newest()' - the newest entry of each number, sorted by number.
void build_newest(xref_data &x) {
  std::int64_t top = 0;
  for (const xref_entry &e : x.entries) top = std::max(top, e.num);
  // One word more than top / 64, so that top itself has a bit: a top of 127 needs two words, 128
  // needs three. With no entries top is 0 and one word is made.
  std::vector<std::uint64_t> seen(static_cast<std::size_t>(top / 64 + 1), 0);
  auto all = [](const xref_entry &) { return true; };
  auto used = [](const xref_entry &e) { return e.kind != xref_kind::free; };
  auto free = [](const xref_entry &e) { return e.kind == xref_kind::free; };
  for (std::size_t i = 0; i < x.sections.size(); ++i) {
    const xref_section &s = x.sections[i];
    const std::int64_t b = s.entry_begin, e = s.entry_begin + s.entry_count;
    // A table and the stream its /XRefStm names, read just after it, are one
    // section: the stream's entries come before the table's free ones.
    if (s.form == xref_form::table && i + 1 < x.sections.size() && x.sections[i + 1].via == xref_via::xref_stm &&
        x.sections[i + 1].named_by == static_cast<std::int32_t>(i)) {
      const xref_section &h = x.sections[i + 1];
      // If the table marks object 7 free and the stream gives it an entry, the stream's is taken,
      // since free rows come last. If the table has 7 in use, the table's entry wins. Changing the
      // order of these three calls changes both results.
      mark_newest(x, seen, b, e, used);
      mark_newest(x, seen, h.entry_begin, h.entry_begin + h.entry_count, all);
      mark_newest(x, seen, b, e, free);
      // Steps over the stream's section, whose entries have just been taken; the loop's own ++i
      // then goes on to the section after it.
      ++i;
      continue;
    }
    mark_newest(x, seen, b, e, all);
  }

  // By rising number: through a table by number where the numbers are dense
  // enough for one, otherwise by sorting.
  const auto n = static_cast<std::int64_t>(x.newest.size());
  // Keeps the table in proportion to the entries found: with 1000 of them the limit is 5024, so a
  // top of 5000 gets a table and 6000 is sorted. One high number among few entries thus does not
  // call for a table of its size.
  if (top <= 4 * n + 1024) {
    x.newest_at.assign(static_cast<std::size_t>(top + 1), 0);
    // The row is stored plus one, so that 0 can mean that the number has no entry; xref_find takes
    // the one off again.
    for (std::uint32_t i : x.newest) x.newest_at[static_cast<std::size_t>(x.entries[i].num)] = i + 1;
    std::size_t k = 0;
    // Rewrites newest in place. It holds each number once, thanks to seen, so the filled slots are
    // exactly as many as its elements and k ends at its size.
    for (std::uint32_t v : x.newest_at)
      if (v) x.newest[k++] = v - 1;
  } else {
    std::sort(x.newest.begin(), x.newest.end(),
              [&](std::uint32_t a, std::uint32_t b) { return x.entries[a].num < x.entries[b].num; });
  }
}

}  // namespace

std::string format_text(const char *format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  // Text beyond 511 characters is cut off; vsnprintf still ends it with a null.
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// The result points into x.entries, so it holds only while that vector is left alone. A number
// without an entry gives null, while a free entry is returned like the others, so callers must
// look at its kind.
const xref_entry *xref_find(const xref_data &x, std::int64_t num) {
  if (num < 0) return nullptr;
  // An empty newest_at means that build_newest chose sorting, and newest is then searched by
  // halves. Both ways rely on the entries not changing after build_newest has run.
  if (!x.newest_at.empty()) {
    if (num >= static_cast<std::int64_t>(x.newest_at.size())) return nullptr;
    const std::uint32_t v = x.newest_at[static_cast<std::size_t>(num)];
    return v ? &x.entries[v - 1] : nullptr;
  }
  auto it = std::lower_bound(x.newest.begin(), x.newest.end(), num,
                             [&](std::uint32_t i, std::int64_t n) { return x.entries[i].num < n; });
  if (it == x.newest.end() || x.entries[*it].num != num) return nullptr;
  return &x.entries[*it];
}

startxref_at find_startxref(const unsigned char *t, std::int64_t len) {
  startxref_at s;
  // The last position where nine bytes still fit. For shorter data it is negative and the loop
  // does not run.
  for (std::int64_t i = len - 9; i >= 0; --i) {
    if (t[i] != 's' || std::memcmp(t + i, "startxref", 9) != 0) continue;
    s.keyword = i;
    std::int64_t v = 0;
    const std::int64_t k = read_digits(t, len, skip_pdf_ws(t, len, i + 9), &v);
    // Only the last keyword counts: when no number follows it, value stays -1 and no earlier
    // "startxref" is tried.
    if (k >= 0) {
      s.value = v;
      s.after = k;
    }
    return s;
  }
  return s;
}

xref_data read_xref(const unsigned char *t, std::int64_t len, std::int64_t start) {
  xref_data x;
  x.startxref = start;
  // The last value is the limit on entries for all sections together: a file of 4000000 bytes may
  // give 1262144.
  section_reader r{t, len, x, len / 4 + 262144};

  bool ok = read_section(r, start, xref_via::startxref, -1);
  while (ok) {
    const auto i = static_cast<std::int32_t>(x.sections.size() - 1);
    const xref_section &s = x.sections[static_cast<std::size_t>(i)];
    if (!s.complete) {
      ok = false;
      break;
    }
    // Copied out because read_section pushes onto x.sections, which may move its elements and
    // leave s dangling. Nothing may use s after the next call.
    const std::int64_t xref_stm = s.xref_stm, prev = s.prev;
    if (s.form == xref_form::table && xref_stm >= 0) {
      // The stream is read straight after its table and with i as named_by, which is how
      // build_newest recognises the pair. The chain then goes on from the table's /Prev, not from
      // the stream's.
      if (!read_section(r, xref_stm, xref_via::xref_stm, i) || !x.sections.back().complete) {
        ok = false;
        break;
      }
    }
    // A section without /Prev is the regular end of the chain, so ok stays true.
    if (prev < 0) break;
    ok = read_section(r, prev, xref_via::prev, i);
  }
  x.chain_complete = ok;
  // A broken fault noted inside a section that was otherwise read also makes the chain incomplete;
  // irregular faults do not.
  for (const xref_fault &f : x.faults)
    if (f.severity == xref_severity::broken) x.chain_complete = false;
  // Done for an incomplete chain too, so that xref_find works on the entries that were read.
  build_newest(x);
  return x;
}

xref_data read_file_xref(const unsigned char *t, std::int64_t len) {
  const startxref_at s = find_startxref(t, len);
  // Covers both a missing keyword and one without a number; the fault's text tells them apart. No
  // entries are read then, and xref_find gives null for any number.
  if (s.value < 0) {
    xref_data x;
    x.faults.push_back({xref_severity::broken, s.keyword, -1, -1,
                        s.keyword < 0 ? "no \"startxref\" in the file"
                                      : format_text("no offset after the last \"startxref\" at offset %ld",
                                                    static_cast<long>(s.keyword))});
    return x;
  }
  return read_xref(t, len, s.value);
}

}  // namespace quire
