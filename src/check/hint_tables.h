// The tables of a primary hint stream (ISO 32000-1, F.4): the page offset
// hint table, the shared object hint table and the outline hint table, read
// from the decoded stream data as they stand.
//
// Every count is trusted only as far as the data holds the bits it needs:
// a table whose fields would run past the data, or whose field widths are
// above 32, is reported and not read further, and nothing is allocated for
// entries that are not there.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_fault.h"

namespace quire {

// Table F.3: the header of the page offset hint table.
struct page_offset_header {
  std::uint32_t least_objects = 0;        // 1: least number of objects in a page
  std::uint32_t first_page_location = 0;  // 2: location of the first page's page object
  std::uint32_t bits_objects = 0;         // 3
  std::uint32_t least_length = 0;         // 4: least length of a page in bytes
  std::uint32_t bits_length = 0;          // 5
  std::uint32_t least_content_offset = 0; // 6
  std::uint32_t bits_content_offset = 0;  // 7
  std::uint32_t least_content_length = 0; // 8
  std::uint32_t bits_content_length = 0;  // 9
  std::uint32_t bits_shared_count = 0;    // 10: bits of the number of shared object references
  std::uint32_t bits_shared_id = 0;       // 11: bits of a shared object identifier
  std::uint32_t bits_numerator = 0;       // 12
  std::uint32_t denominator = 0;          // 13
};

// Table F.4: one page's entry, with the least values of the header added.
struct page_offset_entry {
  std::int64_t objects = 0;          // objects in the page, its page object included
  std::int64_t length = 0;           // bytes of the page
  std::int64_t shared_count = 0;     // shared object references
  std::int64_t shared_begin = 0;     // its identifiers: page_offset_table::shared_ids from here
  std::int64_t content_offset = 0;   // its content stream, from the page's start
  std::int64_t content_length = 0;
};

struct page_offset_table {
  page_offset_header header;
  std::vector<page_offset_entry> pages;
  // The identifiers of every page's references, page by page; empty when
  // identifiers take 0 bits (every one of them is then 0).
  std::vector<std::uint32_t> shared_ids;
  bool complete = false;  // every entry was read
};

// Table F.5: the header of the shared object hint table.
struct shared_object_header {
  std::uint32_t first_object = 0;       // 1: number of the first object in the shared objects part
  std::uint32_t first_location = 0;     // 2: its location
  std::uint32_t first_page_entries = 0; // 3: entries for the first page's objects
  std::uint32_t entries = 0;            // 4: entries in all
  std::uint32_t bits_objects = 0;       // 5: bits of the number of objects in a group
  std::uint32_t least_length = 0;       // 6: least length of a group
  std::uint32_t bits_length = 0;        // 7
};

// Table F.6: one group's entry.
struct shared_object_entry {
  std::int64_t length = 0;  // bytes of the group
  std::int64_t objects = 1; // objects in the group
  bool signature = false;   // an MD5 signature follows
};

struct shared_object_table {
  shared_object_header header;
  std::vector<shared_object_entry> groups;
  bool complete = false;
};

// F.4.6: the generic hint table that an outline hint table is.
struct outline_hint_table {
  std::uint32_t first_object = 0;  // 1: number of the first object
  std::uint32_t location = 0;      // 2: its location
  std::uint32_t objects = 0;       // 3: objects in the group
  std::uint32_t length = 0;        // 4: bytes of the group
  bool complete = false;
};

// The most shared object references the page offset hint table is read
// with: more than any document has, and no more than a few tens of MiB.
inline constexpr std::uint64_t hint_max_references = std::uint64_t{1} << 24;

// 'read_page_offset_table()' - the page offset hint table at the start of
// data[0, len), with an entry for each of pages pages (the caller bounds
// pages by the document). Faults go to out, naming the table and the entry.
page_offset_table read_page_offset_table(const unsigned char *data, std::uint64_t len, std::int64_t pages,
                                         fault_list &out);

// 'read_shared_object_table()' - the shared object hint table at offset
// (the hint stream's /S) of data; at most max_groups groups (the caller
// bounds them by the objects of the file: a group holds one or more).
shared_object_table read_shared_object_table(const unsigned char *data, std::uint64_t len, std::uint64_t offset,
                                             std::uint64_t max_groups, fault_list &out);

// 'read_outline_table()' - the outline hint table at offset (the hint
// stream's /O) of data.
outline_hint_table read_outline_table(const unsigned char *data, std::uint64_t len, std::uint64_t offset,
                                      fault_list &out);

}  // namespace quire
