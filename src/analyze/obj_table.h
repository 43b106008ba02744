// The object table: one obj_entry per indirect object of the input, in file order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <unordered_map>
#include <vector>

#include "lex/dict_text.h"

namespace quire {

// Bookkeeping that lets the page attribution tell in constant time whether an
// object already carries the mark of a page. The direct walks mark pages in
// rising order, so their marks form a sorted prefix of used_by; the inherited
// pass then appends marks in rising order again. See mark_page_objects.
struct mark_state {
  std::int32_t direct_count = 0;  // length of the prefix made by the direct walks
  std::int32_t cursor = 0;        // first prefix mark not below the last page asked for
  bool direct_rising = true;      // the prefix is strictly rising
  bool tail_rising = true;        // the marks after the prefix are strictly rising
};

// End-of-line that the object scan removed between the stream data and
// "endstream"; the writer puts the same bytes back.
enum class stream_eol : std::uint8_t { none, lf, crlf, cr };

struct obj_entry {
  std::int64_t num = 0;          // object number, at least 1
  std::int64_t gen = 0;          // generation number
  std::int64_t header_pos = -1;  // first digit of the object number; -1 for a member
  std::int64_t dict_pos = -1;    // "<<" opening the body, or -1
  std::int64_t stream_pos = -1;  // keyword "stream", or -1
  std::int64_t data_start = 0;   // first stream data byte
  std::int64_t data_end = 0;     // just past the last stream data byte
  std::int64_t endobj_pos = 0;   // keyword "endobj"
  std::int64_t end_pos = 0;      // endobj_pos + 6
  std::int64_t data_len = 0;     // data_end - data_start
  std::int32_t has_stream = 0;
  owned_text text;               // dictionary, or the whole body; may be null
  std::int64_t text_len = 0;
  const unsigned char *stream_data = nullptr;  // into input_buf, not owned
  std::int64_t stream_len = 0;
  std::int32_t is_page = 0;
  std::int32_t is_pages = 0;
  std::int32_t is_catalog = 0;
  std::int32_t page_index = -1;
  std::int32_t old_linearization = 0;  // an earlier linearization's dictionary or hint stream
  std::int32_t is_xref_stream = 0;     // a cross-reference stream: no object of the document
  // The text is known to be one complete PDF value and nothing around it: an
  // object-stream member whose value the expansion read (0: not known).
  std::int32_t text_is_value = 0;
  // For an object-stream member: the header position of the object stream
  // it came from, and its place in that stream's index; -1 otherwise.
  std::int64_t container_pos = -1;
  std::int64_t member_index = -1;
  // Where the page tree walk reached the entry: the number of the node whose
  // /Kids listed it, 0 for the root, -1 when the walk did not reach it. What
  // a page inherits is looked up along these steps (see parent_of).
  std::int64_t tree_parent = -1;
  // Another object of the same text stands for this one in the output: its
  // number (merge_identical_resources), 0 when the object is written itself.
  std::int64_t same_as = 0;
  std::vector<std::int32_t> used_by;  // page indexes, each at most once, in marking order
  stream_eol eol = stream_eol::none;  // what the scan removed before "endstream"
  mark_state marks;                   // see mark_state; used during page attribution only

  const unsigned char *text_bytes() const {
    return reinterpret_cast<const unsigned char *>(text.get());
  }
};

// The table, with an index by object number that answers find_entry in
// constant time (the first entry in table order with that number).
//
// The index is built on the first lookup after a change. obj_list_push and
// dedup_objects mark it stale; code that changes entries or their numbers in
// any other way calls obj_list_index() (or sets indexed to false) itself.
struct obj_list {
  std::vector<obj_entry> entries;
  std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }

  // Index: slot[num] = first index, or -1, when the numbers are dense enough;
  // otherwise the map holds the same answers. Built by obj_list_index().
  mutable std::vector<std::int32_t> slot;
  mutable std::unordered_map<std::int64_t, std::int32_t> sparse;
  mutable bool indexed = false;

  // Bytes of object text copied so far, and the most the table may copy
  // (see obj_list_charge_text).
  std::int64_t text_total = 0;
  std::int64_t text_budget = std::numeric_limits<std::int64_t>::max();
};

// 'obj_list_push()' - append an entry, taking over its text and used_by.
void obj_list_push(obj_list &list, obj_entry &&entry);

// 'obj_list_add()' - append an entry as a default obj_entry, to be filled in
// where it stands; valid until the next change of the list.
obj_entry &obj_list_add(obj_list &list);

// 'obj_list_charge_text()' - account for a text of len bytes about to be
// copied; throws std::bad_alloc when the table's budget would be exceeded.
void obj_list_charge_text(obj_list &list, std::int64_t len);

// 'text_budget_for()' - the budget of object text for an input of len bytes.
// Texts are parts of the input or of object streams' decoded data, so real
// documents stay far below it; it stops inputs built to multiply copies (many
// object headers before one endobj, object streams that inflate enormously)
// before they exhaust the machine.
inline std::int64_t text_budget_for(std::int64_t len) { return 64 * len + (std::int64_t{256} << 20); }

// 'spell_out_text()' - the entry's text with the escapes of letters and
// digits in its names decoded (spell_out_names), when it holds any: /Ty#70e
// /Page is a page, /K#69ds a page tree node's kids, for every scanner and
// in the output alike. Throws std::bad_alloc.
void spell_out_text(obj_entry &e);

// 'scan_objects()' - every indirect object of the input, in file order.
obj_list scan_objects(const unsigned char *input_buf, std::int64_t input_len);

// 'dedup_objects()' - keep only the last entry of each object number (when the
// largest number is at most 8388607), and no cross-reference stream: what
// choose_definitions keeps without cross-reference data.
void dedup_objects(obj_list &table);

// 'obj_list_index()' - (re)build the lookup index of find_entry.
void obj_list_index(const obj_list &table);

// 'find_entry_in_index()' - find_entry by the map, or after building the
// index when it is stale.
const obj_entry *find_entry_in_index(const obj_list &table, std::int64_t n);

// 'find_entry()' - the first entry in table order whose num is n, or null.
// Constant time; builds the index first when it is stale. The pointer is
// valid until the entries change. Inline for the dense index, which the
// walks ask once per reference.
inline const obj_entry *find_entry(const obj_list &table, std::int64_t n) {
  if (!table.indexed || table.slot.empty()) return find_entry_in_index(table, n);
  // Dense: the slot array covers every number up to the largest.
  if (n < 1 || n >= static_cast<std::int64_t>(table.slot.size())) return nullptr;
  const std::int32_t i = table.slot[static_cast<std::size_t>(n)];
  return i < 0 ? nullptr : &table.entries[static_cast<std::size_t>(i)];
}
inline obj_entry *find_entry(obj_list &table, std::int64_t n) {
  return const_cast<obj_entry *>(find_entry(static_cast<const obj_list &>(table), n));
}

// 'entry_index()' - position of an entry of the table in its entries array.
inline std::size_t entry_index(const obj_list &table, const obj_entry *e) {
  return static_cast<std::size_t>(e - table.entries.data());
}

// Largest object number of the table (0 when empty).
std::int64_t max_object_number(const obj_list &table);

inline constexpr std::int64_t max_object_num = 8388607;

}  // namespace quire
