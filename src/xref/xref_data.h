// The cross-reference data of a file as it stands (ISO 32000-1, 7.5.4 to
// 7.5.8): its sections, classic tables and cross-reference streams, in the
// order a reader meets them from the last startxref through /XRefStm and
// /Prev, every entry each section gives, and for each object number the
// newest entry.
//
// Everything here is read from the file and trusted no further than the
// file's bytes go: counts and sizes that the data claims bound nothing that
// is allocated; what does not fit is a fault.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quire {

// The largest object number a section may give an entry for (the limit of
// ISO 32000-1, Annex C).
inline constexpr std::int64_t xref_max_object_num = 8388607;

// The three kinds of entry (7.5.4 and 7.5.8.3).
enum class xref_kind : std::uint8_t {
  free,        // a number not in use
  in_use,      // an object at a byte offset
  compressed,  // an object inside an object stream
};

// One entry of one section.
//   free:       field2 the next free number, field3 the generation
//   in_use:     field2 the byte offset of the object, field3 the generation
//   compressed: field2 the object stream's number, field3 the index in it
struct xref_entry {
  std::int64_t num = 0;
  std::int64_t field2 = 0;
  std::int64_t field3 = 0;
  std::int32_t section = 0;  // which section gave it
  xref_kind kind = xref_kind::free;

  std::int64_t offset() const { return field2; }
  std::int64_t gen() const { return field3; }
  std::int64_t stream_num() const { return field2; }
  std::int64_t stream_index() const { return field3; }
};

enum class xref_form : std::uint8_t { table, stream };

// How a section was reached.
enum class xref_via : std::uint8_t {
  startxref,  // the offset after the file's last "startxref"
  prev,       // the /Prev of an earlier section's trailer
  xref_stm,   // the /XRefStm of a classic table's trailer (a hybrid file)
};

// A run of consecutive numbers within a section: a subsection of a table
// ("first count" and its entries), or a pair of a stream's /Index.
struct xref_subsection {
  std::int64_t first = 0;
  std::int64_t count = 0;
  std::int64_t pos = -1;  // table: offset of its first entry; stream: -1
};

struct xref_section {
  xref_form form = xref_form::table;
  xref_via via = xref_via::startxref;
  std::int32_t named_by = -1;  // the section whose trailer gave its offset; -1 for startxref
  std::int64_t offset = 0;     // where it was looked for (the offset named)
  std::int64_t start = 0;      // where it begins: "xref", or the stream's object header
  std::int64_t end = 0;        // just past it: the trailer's ">>", or the stream's "endobj"
  std::int64_t object_num = -1;  // stream: its object number
  std::int64_t first_entry = -1;  // table: the first byte of its first entry
  std::vector<xref_subsection> subsections;
  // Its entries: rows [entry_begin, entry_begin + entry_count) of xref_data::entries.
  std::int64_t entry_begin = 0;
  std::int64_t entry_count = 0;
  // The trailer dictionary (table) or the stream dictionary, in the file.
  std::int64_t dict_pos = -1;
  std::int64_t dict_len = 0;
  std::int64_t size = -1;      // /Size, or -1
  std::int64_t prev = -1;      // /Prev, or -1
  std::int64_t xref_stm = -1;  // /XRefStm, or -1
  bool complete = false;       // read to its end without a broken fault
};

enum class xref_severity : std::uint8_t {
  broken,     // the data cannot be read as it stands, or says what cannot be
  irregular,  // read all the same, but not as ISO 32000-1 writes it
};

// One finding about the cross-reference data.
struct xref_fault {
  xref_severity severity = xref_severity::broken;
  std::int64_t offset = -1;   // where in the file, or -1
  std::int64_t object = -1;   // the object number it concerns, or -1
  std::int32_t section = -1;  // the section it concerns, or -1
  std::string what;           // one line, no final full stop
};

struct xref_data {
  std::int64_t startxref = -1;  // the offset the last "startxref" gives; -1 when none
  std::vector<xref_section> sections;  // in the order they were read
  std::vector<xref_entry> entries;     // every section's entries, section by section
  std::vector<xref_fault> faults;
  bool chain_complete = false;  // every section named was read without a broken fault

  // The newest entry of each number: indexes into entries, by rising number.
  std::vector<std::uint32_t> newest;
  // Where the number is dense enough: newest_at[num] is 1 + the index into
  // entries, or 0 when no section names num; empty otherwise.
  std::vector<std::uint32_t> newest_at;
};

// 'xref_find()' - the newest entry for num, or null when no section has one.
const xref_entry *xref_find(const xref_data &x, std::int64_t num);

// 'section_entries()' - the entries of section s, in the order it gives them.
inline std::span<const xref_entry> section_entries(const xref_data &x, const xref_section &s) {
  return {x.entries.data() + s.entry_begin, static_cast<std::size_t>(s.entry_count)};
}

}  // namespace quire
