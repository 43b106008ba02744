// Cross-reference streams (ISO 32000-1, 7.5.8): a stream object of /Type
// /XRef whose data holds one row per entry, three fields of /W bytes each,
// most significant byte first, for the runs of numbers its /Index gives.
#include <algorithm>
#include <vector>

#include "lex/dict_entries.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"
#include "xref/stream_decode.h"
#include "xref/xref_section_reader.h"

namespace quire {

namespace {

// A field is at most 8 bytes: a byte offset or a number of 64 bits.
constexpr std::int64_t widest_field = 8;

// More entries than any file holds; what /Index claims is counted up to it.
constexpr std::int64_t claim_bound = std::int64_t{1} << 40;

// 'field()' - the big-endian value of the n bytes at p; -1 when it leaves
// the signed 64-bit range.
inline std::int64_t field(const unsigned char *p, std::int64_t n) {
  // The widths producers write, each in one expression.
  switch (n) {
    case 0: return 0;
    case 1: return p[0];
    case 2: return p[0] << 8 | p[1];
    case 3: return p[0] << 16 | p[1] << 8 | p[2];
    // The first byte is widened to unsigned before the shift, since as an int a value of 128 or
    // more would run into the sign bit. FF FF FF FF thus gives 4294967295, not -1.
    case 4: return static_cast<std::int64_t>(std::uint32_t{p[0]} << 24 | p[1] << 16 | p[2] << 8 | p[3]);
    default: break;
  }
  // Widths 5 to 8 are gathered byte by byte in an unsigned value, so a full eight bytes shift in
  // without signed overflow. Only a width of 8 can pass INT64_MAX: 80 followed by seven 00 bytes
  // gives -1, which the row loop treats as unusable.
  std::uint64_t v = 0;
  for (std::int64_t k = 0; k < n; ++k) v = (v << 8) | p[k];
  return v > static_cast<std::uint64_t>(INT64_MAX) ? -1 : static_cast<std::int64_t>(v);
}

}  // namespace

// Everything is checked before the first entry is added: object, /Size, /W, /Index, then the data.
// A check that fails records a broken fault and returns, leaving s.complete false. The reference s
// stays valid throughout because nothing here adds to x.sections.
void read_stream_section(section_reader &r, std::int32_t index) {
  const unsigned char *t = r.t;
  const std::int64_t len = r.len;
  xref_data &x = r.x;
  xref_section &s = x.sections[static_cast<std::size_t>(index)];
  s.form = xref_form::stream;
  s.entry_begin = static_cast<std::int64_t>(x.entries.size());
  const std::int64_t at = s.start;

  const indirect_object o = read_object_at(t, len, at);
  s.object_num = o.num;
  std::vector<dict_entry> entries;
  const bool dict_ok = o.found && o.value_end > o.value_pos && t[o.value_pos] == '<' &&
                       split_dict_entries(t + o.value_pos, o.value_end - o.value_pos, entries);
  // Entry positions count from the start of the dictionary, so the faults below add o.value_pos to
  // turn them into file offsets. Lookups wait for dict_ok, as entries means nothing when the split
  // failed.
  const pdf_dict dict{t + o.value_pos, o.value_end - o.value_pos, &entries};
  const dict_entry *type = dict_ok ? dict_find(dict, "Type") : nullptr;
  if (!dict_ok || !o.is_stream || !type || !value_name_is(dict, *type, "XRef")) {
    r.fault(xref_severity::broken, index, at, o.found ? o.num : -1,
            format_text("no cross-reference stream at offset %ld: %s", static_cast<long>(at),
                        !o.found        ? "no object header there"
                        : !dict_ok      ? "its dictionary cannot be read"
                        : !o.is_stream  ? "the object is not a stream"
                                        : "the stream is not of /Type /XRef"));
    return;
  }
  s.dict_pos = o.value_pos;
  s.dict_len = o.value_end - o.value_pos;
  // Without a usable end for the object, the section is taken to stop where its data does.
  s.end = o.end >= 0 ? o.end : o.data_pos + o.data_len;
  const long num = static_cast<long>(o.num);

  // This only records the fault; the caller has to return where reading cannot go on.
  auto broken = [&](std::int64_t offset, std::string what) {
    r.fault(xref_severity::broken, index, offset, o.num, std::move(what));
  };

  // /Size and /Prev: integers.
  const struct {
    const char *key;
    std::int64_t *value;
  } keys[] = {{"Size", &s.size}, {"Prev", &s.prev}};
  for (const auto &key : keys) {
    const dict_entry *e = dict_find(dict, key.key);
    // An absent key is no fault here and keeps its -1. A bad value is put back to -1, so that a
    // negative number is not left behind in the section.
    if (e && (!value_int(dict, *e, key.value) || *key.value < 0)) {
      *key.value = -1;
      broken(o.value_pos + e->value_pos,
             format_text("cross-reference stream %ld at offset %ld: /%s is not a number of 0 or more", num,
                         static_cast<long>(at), key.key));
      return;
    }
  }
  // /Size is required even when /Index is given, because it is the default run of numbers.
  if (s.size < 0) {
    broken(at, format_text("cross-reference stream %ld at offset %ld has no /Size", num, static_cast<long>(at)));
    return;
  }

  // /W: three widths of 0 to 8 bytes, not all 0.
  std::vector<std::int64_t> w;
  const dict_entry *we = dict_find(dict, "W");
  // The count of values is tested before w[0] to w[2] are touched. With each width held to 8 the
  // sum is at most 24, and a sum of 0 is refused because the row count is a division by it.
  if (!we || !value_int_array(dict, *we, w, 3) || w.size() != 3 || w[0] < 0 || w[1] < 0 || w[2] < 0 ||
      w[0] > widest_field || w[1] > widest_field || w[2] > widest_field || w[0] + w[1] + w[2] == 0) {
    broken(we ? o.value_pos + we->value_pos : at,
           format_text("cross-reference stream %ld at offset %ld: /W is not three field widths of 0 to 8 bytes",
                       num, static_cast<long>(at)));
    return;
  }
  const std::int64_t width = w[0] + w[1] + w[2];

  // /Index: pairs of first number and count; [0 /Size] when it is missing.
  // Each pair takes at least four bytes of text, which bounds what is kept.
  std::vector<std::int64_t> index_values;
  const dict_entry *ie = dict_find(dict, "Index");
  if (ie) {
    // A number takes at least a digit and a separator or bracket, so half the text length plus one
    // is room enough: [0 12 40 3] is 11 bytes, which allows 6 values for the 4 it holds.
    if (!value_int_array(dict, *ie, index_values, static_cast<std::size_t>(ie->value_len / 2 + 1)) ||
        index_values.size() % 2 != 0) {
      broken(o.value_pos + ie->value_pos,
             format_text("cross-reference stream %ld at offset %ld: /Index is not pairs of numbers", num,
                         static_cast<long>(at)));
      return;
    }
  } else {
    index_values = {0, s.size};
  }
  std::int64_t claimed = 0;
  for (std::size_t k = 0; k < index_values.size(); k += 2) {
    const std::int64_t first = index_values[k], count = index_values[k + 1];
    // The last number of a run is first + count - 1, so 8388607 1 is accepted and 8388607 2 is
    // not. An empty run names no object and passes with any first number of 0 or more.
    if (first < 0 || count < 0 || (count > 0 && first + count - 1 > xref_max_object_num)) {
      broken(ie ? o.value_pos + ie->value_pos : at,
             format_text("cross-reference stream %ld at offset %ld: /Index %ld %ld goes past object number %ld",
                         num, static_cast<long>(at), static_cast<long>(first), static_cast<long>(count),
                         static_cast<long>(xref_max_object_num)));
      return;
    }
    s.subsections.push_back({first, count, -1});
    // Pairs may repeat or overlap, so the total can exceed the largest object number. Holding it
    // to the bound after every pair keeps both this sum and the later product with the row width
    // within 64 bits.
    claimed = std::min(claimed + count, claim_bound);
  }

  // The data: decoded only as far as the claimed entries and the budget go.
  if (o.length_ref >= 0 || !o.length_ok)
    r.fault(xref_severity::irregular, index, at, o.num,
            format_text("cross-reference stream %ld at offset %ld: %s", num, static_cast<long>(at),
                        o.length_ref >= 0 ? "/Length is not a direct number"
                                          : "its data does not end where /Length says"));
  const std::int64_t wanted = std::min(claimed, r.entry_budget);
  std::vector<unsigned char> data;
  // The cap has one row to spare, which lets slightly long data decode and be reported as
  // irregular. Ten entries of 4 bytes give a cap of 44: without a predictor, 41 to 44 bytes still
  // decode and 45 are too_large.
  const decode_status ds = decode_stream(dict, t + o.data_pos, o.data_len,
                                         static_cast<std::uint64_t>(wanted * width + width), data);
  if (ds != decode_status::ok) {
    // When the budget and not the claim set the cap, too much data means too many entries, so the
    // fault says that instead of blaming the stream's length.
    if (ds == decode_status::too_large && claimed > r.entry_budget) {
      broken(at, format_text("cross-reference data holds more entries than a file of %ld bytes can (%ld more in "
                             "stream %ld)",
                             static_cast<long>(len), static_cast<long>(claimed), num));
      return;
    }
    broken(at, format_text("cross-reference stream %ld at offset %ld: %s", num, static_cast<long>(at),
                           ds == decode_status::unsupported ? "its filter or predictor is not one that can be read"
                           : ds == decode_status::bad_data  ? "its data does not decode"
                                                            : "its data is longer than its entries"));
    return;
  }
  // The division rounds down, so a last row cut short is never read: 43 bytes at width 4 are 10
  // rows.
  const auto rows = static_cast<std::int64_t>(data.size()) / width;
  // There is no return here: the rows that did arrive are still taken as entries, and the section
  // is marked incomplete at the end.
  if (rows < claimed) {
    broken(at, format_text("cross-reference stream %ld at offset %ld ends after %ld of its %ld entries", num,
                           static_cast<long>(at), static_cast<long>(rows), static_cast<long>(claimed)));
  } else if (static_cast<std::int64_t>(data.size()) > claimed * width) {
    r.fault(xref_severity::irregular, index, at, o.num,
            format_text("cross-reference stream %ld at offset %ld has data past its %ld entries", num,
                        static_cast<long>(at), static_cast<long>(claimed)));
  }

  // The entries. A field of width 0 takes its default: type 1, 0 otherwise.
  bool odd_type_noted = false;
  // Rows are counted across all runs while n starts again in each. With /Index [0 1 5 2], rows 0,
  // 1 and 2 belong to objects 0, 5 and 6.
  std::int64_t row = 0;
  for (const xref_subsection &sub : s.subsections) {
    for (std::int64_t n = 0; n < sub.count && row < rows; ++n, ++row) {
      const unsigned char *p = data.data() + row * width;
      // With /W [1 2 1], the row 01 00 10 00 is kind 1, field2 16 and field3 0: an object in use
      // at byte 16.
      const std::int64_t kind = w[0] ? field(p, w[0]) : 1;
      const std::int64_t f2 = field(p + w[0], w[1]), f3 = field(p + w[0] + w[1], w[2]);
      if (kind > 2 || kind < 0 || f2 < 0 || f3 < 0) {
        // Another type is a reference to the null object (7.5.8.3).
        if (!odd_type_noted)
          r.fault(xref_severity::irregular, index, at, sub.first + n,
                  format_text("cross-reference stream %ld at offset %ld: the entry for object %ld is of type %ld",
                              num, static_cast<long>(at), static_cast<long>(sub.first + n),
                              static_cast<long>(kind)));
        odd_type_noted = true;
        // The loop header still advances n and row, so leaving out one entry does not shift the
        // numbers of those after it.
        continue;
      }
      xref_entry e;
      e.num = sub.first + n;
      e.kind = kind == 0 ? xref_kind::free : kind == 1 ? xref_kind::in_use : xref_kind::compressed;
      e.field2 = f2;
      e.field3 = f3;
      e.section = index;
      x.entries.push_back(e);
    }
  }
  // The count comes from what was added, since skipped rows make it smaller than the number of
  // rows read.
  s.entry_count = static_cast<std::int64_t>(x.entries.size()) - s.entry_begin;
  r.entry_budget -= s.entry_count;
  // Skipped rows and irregular faults do not matter here; only missing rows make the section
  // incomplete.
  s.complete = rows >= claimed;
}

}  // namespace quire
