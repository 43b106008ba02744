// Classic cross-reference tables (ISO 32000-1, 7.5.4): "xref", then
// subsections of a line "first count" and count entries of 20 bytes each,
// "nnnnnnnnnn ggggg n" and a two-byte end of line; then "trailer" and the
// trailer dictionary (7.5.5).
#include <cstring>
#include <vector>

#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "lex/digits.h"
#include "lex/token.h"
#include "lex/white_space.h"
#include "xref/pdf_value.h"
#include "xref/xref_section_reader.h"

namespace quire {

namespace {

// The shortest entry a reader can take: "0 0 n" and an end of line.
constexpr std::int64_t shortest_entry = 6;

// 'fixed_digits()' - the value of the n digits at p, or -1.
std::int64_t fixed_digits(const unsigned char *p, int n) {
  // Ten digits, the widest field asked for, fit easily in 64 bits. There is no bounds check, so
  // the caller must know that all n bytes can be read.
  std::int64_t v = 0;
  for (int k = 0; k < n; ++k) {
    if (!is_digit(p[k])) return -1;
    v = v * 10 + (p[k] - '0');
  }
  return v;
}

// One entry as read: where the next one begins, or -1 when none could be read.
struct table_entry {
  std::int64_t next = -1;
  std::int64_t field2 = 0;
  std::int64_t gen = 0;
  bool in_use = false;
  bool exact = false;  // the 20-byte form
};

// 'read_entry()' - the entry at p: the 20-byte form, or the same three
// fields with other white-space around them.
table_entry read_entry(const unsigned char *t, std::int64_t len, std::int64_t p) {
  table_entry e;
  // This test covers every byte up to q[19]. In a file shorter than 20 bytes the right side is
  // negative and the fixed form is not tried.
  if (p <= len - 20) {
    const unsigned char *q = t + p;
    // Offset in bytes 0 to 9, generation in 11 to 15, letter in 17: "0000000016 00000 n" and its
    // line end give offset 16, generation 0, in use.
    const std::int64_t off = fixed_digits(q, 10), gen = fixed_digits(q + 11, 5);
    // Space and CR, space and LF, or CR and LF count as exact. An entry ended by a lone LF is 19
    // bytes long and goes to the lenient form below.
    const bool eol = (q[18] == ' ' && (q[19] == '\r' || q[19] == '\n')) || (q[18] == '\r' && q[19] == '\n');
    if (off >= 0 && gen >= 0 && q[10] == ' ' && q[16] == ' ' && (q[17] == 'n' || q[17] == 'f') && eol) {
      e = {p + 20, off, gen, q[17] == 'n', true};
      return e;
    }
  }
  // Lenient: digits, white-space, digits, white-space, n or f, white-space.
  std::int64_t off = 0, gen = 0;
  std::int64_t i = read_digits(t, len, p, &off);
  if (i < 0) return e;
  std::int64_t j = skip_pdf_ws(t, len, i);
  if (j == i) return e;
  std::int64_t k = read_digits(t, len, j, &gen);
  if (k < 0) return e;
  std::int64_t m = skip_pdf_ws(t, len, k);
  if (m == k || m >= len || (t[m] != 'n' && t[m] != 'f')) return e;
  // The letter must stand alone, so "nx" is refused, while a letter that is the file's last byte
  // is accepted.
  if (m + 1 < len && is_regular(t[m + 1])) return e;
  // The white-space after the letter is consumed here, so that next lands on the following entry
  // or header whatever the line end was.
  e = {skip_pdf_ws(t, len, m + 1), off, gen, t[m] == 'n', false};
  return e;
}

}  // namespace

void read_table_section(section_reader &r, std::int32_t index) {
  const unsigned char *t = r.t;
  const std::int64_t len = r.len;
  xref_data &x = r.x;
  xref_section &s = x.sections[static_cast<std::size_t>(index)];
  s.form = xref_form::table;
  s.entry_begin = static_cast<std::int64_t>(x.entries.size());
  const std::int64_t at = s.start;

  bool irregular_noted = false;
  // Steps over the four letters of "xref", which the caller has already found at s.start.
  std::int64_t p = at + 4;
  for (;;) {
    p = skip_ws_comments(t, len, p);
    if (token_is_at(t, len, p, "trailer")) break;

    // A subsection header: "first count".
    std::int64_t first = 0, count = 0;
    // A failure is carried along as -1 through i, j and k, so the one test of k catches a missing
    // first number, a missing gap and a missing count.
    std::int64_t i = read_digits(t, len, p, &first);
    std::int64_t j = i < 0 ? -1 : skip_pdf_ws(t, len, i);
    std::int64_t k = (j < 0 || j == i) ? -1 : read_digits(t, len, j, &count);
    if (k < 0) {
      r.fault(xref_severity::broken, index, p, -1,
              format_text("cross-reference table at offset %ld: neither a subsection nor \"trailer\" at offset %ld",
                          static_cast<long>(at), static_cast<long>(p)));
      return;
    }
    // Checked before any entry is read, since the entries take their numbers from first. "8388607
    // 1" passes and "8388607 2" does not.
    if (first + count - 1 > xref_max_object_num) {
      r.fault(xref_severity::broken, index, p, first,
              format_text("cross-reference table at offset %ld: subsection %ld %ld goes past object number %ld",
                          static_cast<long>(at), static_cast<long>(first), static_cast<long>(count),
                          static_cast<long>(xref_max_object_num)));
      return;
    }
    const std::int64_t entries_at = skip_pdf_ws(t, len, k);
    // Dividing the bytes left avoids multiplying a claimed count that could overflow. With 60
    // bytes left, a count of 10 may go on and 11 is refused without reading an entry.
    if (count > (len - entries_at) / shortest_entry) {
      r.fault(xref_severity::broken, index, p, first,
              format_text("cross-reference table at offset %ld: subsection %ld %ld needs more bytes than the file "
                          "has after offset %ld",
                          static_cast<long>(at), static_cast<long>(first), static_cast<long>(count),
                          static_cast<long>(entries_at)));
      return;
    }
    // The budget is shared by all sections, so it is tested for the whole subsection before its
    // first entry is added.
    if (count > r.entry_budget) {
      r.fault(xref_severity::broken, index, p, first,
              format_text("cross-reference data holds more entries than a file of %ld bytes can (%ld more at "
                          "offset %ld)",
                          static_cast<long>(len), static_cast<long>(count), static_cast<long>(p)));
      return;
    }
    if (s.subsections.empty()) s.first_entry = entries_at;
    s.subsections.push_back({first, count, entries_at});

    // The entries.
    p = entries_at;
    for (std::int64_t n = 0; n < count; ++n) {
      const table_entry e = read_entry(t, len, p);
      if (e.next < 0) {
        r.fault(xref_severity::broken, index, p, first + n,
                format_text("cross-reference table at offset %ld: the entry for object %ld at offset %ld cannot "
                            "be read",
                            static_cast<long>(at), static_cast<long>(first + n), static_cast<long>(p)));
        // The entries before the unreadable one stay in x.entries, and the count is set before
        // leaving so that the section covers them.
        s.entry_count = static_cast<std::int64_t>(x.entries.size()) - s.entry_begin;
        return;
      }
      // One note stands for the whole section; otherwise a long table of 19-byte entries would
      // record a fault for each of them.
      if (!e.exact && !irregular_noted) {
        irregular_noted = true;
        r.fault(xref_severity::irregular, index, p, first + n,
                format_text("cross-reference table at offset %ld: the entry for object %ld at offset %ld is not "
                            "of 20 bytes",
                            static_cast<long>(at), static_cast<long>(first + n), static_cast<long>(p)));
      }
      xref_entry row;
      // An entry does not carry its own number; its place gives it. After the header "5 3" the
      // entries are those of objects 5, 6 and 7.
      row.num = first + n;
      row.kind = e.in_use ? xref_kind::in_use : xref_kind::free;
      row.field2 = e.field2;
      row.field3 = e.gen;
      row.section = index;
      x.entries.push_back(row);
      p = e.next;
    }
    // Every entry read added one row, free ones included, so the whole count is spent.
    r.entry_budget -= count;
  }
  s.entry_count = static_cast<std::int64_t>(x.entries.size()) - s.entry_begin;

  // The trailer dictionary.
  const std::int64_t d = skip_ws_comments(t, len, p + 7);
  std::vector<dict_entry> entries;
  const std::int64_t d_end = (d < len && t[d] == '<') ? value_end(t, len, d) : -1;
  if (d_end < 0 || !split_dict_entries(t + d, d_end - d, entries)) {
    r.fault(xref_severity::broken, index, d, -1,
            format_text("cross-reference table at offset %ld: the trailer dictionary at offset %ld cannot be read",
                        static_cast<long>(at), static_cast<long>(d)));
    return;
  }
  // The dictionary's place is recorded before its keys are checked, so it stays known even when
  // one of them is faulted below.
  s.dict_pos = d;
  s.dict_len = d_end - d;
  s.end = d_end;
  const pdf_dict dict{t + d, d_end - d, &entries};
  const struct {
    const char *key;
    std::int64_t *value;
  } keys[] = {{"Size", &s.size}, {"Prev", &s.prev}, {"XRefStm", &s.xref_stm}};
  for (const auto &key : keys) {
    const dict_entry *e = dict_find(dict, key.key);
    if (!e) continue;
    // A value that fails is put back to -1, the same as an absent key, so no negative offset is
    // left in the section.
    if (!value_int(dict, *e, key.value) || *key.value < 0) {
      *key.value = -1;
      r.fault(xref_severity::broken, index, d + e->value_pos, -1,
              format_text("trailer of the cross-reference table at offset %ld: /%s is not a number of 0 or more",
                          static_cast<long>(at), key.key));
      return;
    }
  }
  // The subsection headers already gave the counts, so a table without /Size can still be used and
  // the fault is only irregular. The stream reader treats the same lack as broken.
  if (s.size < 0)
    r.fault(xref_severity::irregular, index, d, -1,
            format_text("trailer of the cross-reference table at offset %ld has no /Size", static_cast<long>(at)));
  // Reached only when no broken fault ended the reading early; irregular ones do not prevent it.
  s.complete = true;
}

}  // namespace quire
