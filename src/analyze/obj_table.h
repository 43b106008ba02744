// The object table: one obj_entry per indirect object of the input, in file order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lex/dict_text.h"

namespace quire {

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
  std::vector<std::int32_t> used_by;  // page indexes, each at most once, in marking order
  stream_eol eol = stream_eol::none;  // what the scan removed before "endstream"

  const unsigned char *text_bytes() const {
    return reinterpret_cast<const unsigned char *>(text.get());
  }
  std::int32_t used_by_count() const { return static_cast<std::int32_t>(used_by.size()); }
};

// The table, with an index by object number that answers find_entry in
// constant time (the first entry in table order with that number).
struct obj_list {
  std::vector<obj_entry> entries;
  std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }

  // Index: rebuilt by obj_list_index() whenever the entries change.
  std::vector<std::int32_t> slot;  // slot[num] = first index, or -1
  bool indexed = false;
};

// 'obj_list_push()' - append an entry, taking over its text and used_by.
void obj_list_push(obj_list &list, obj_entry &&entry);

// 'scan_objects()' - every indirect object of the input, in file order.
obj_list scan_objects(const unsigned char *input_buf, std::int64_t input_len);

// 'dedup_objects()' - keep only the last entry of each object number (when the
// largest number is at most 8388607).
void dedup_objects(obj_list &table);

// 'obj_list_index()' - (re)build the lookup index of find_entry.
void obj_list_index(obj_list &table);

// 'find_entry()' - the first entry in table order whose num is n, or null.
obj_entry *find_entry(obj_list &table, std::int64_t n);
const obj_entry *find_entry(const obj_list &table, std::int64_t n);

// Largest object number of the table (0 when empty).
std::int64_t max_object_number(const obj_list &table);

inline constexpr std::int64_t max_object_num = 8388607;

}  // namespace quire
