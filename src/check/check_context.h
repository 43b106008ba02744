// What the parts of the complete check share: the file, its linearization
// parameters, its cross-reference data and where its objects stand, the
// pages, the hint tables, and the findings.
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_fault.h"
#include "check/hint_tables.h"
#include "check/linearization_params.h"
#include "check/object_layout.h"
#include "check/object_reader.h"
#include "check/page_tree.h"
#include "xref/standard_security.h"
#include "xref/xref_data.h"

namespace quire {

struct check_context {
  check_context(const unsigned char *bytes, std::int64_t size, xref_data xref)
      : t(bytes), len(size), x(std::move(xref)), reader(bytes, size, x) {}
  check_context(const check_context &) = delete;
  check_context &operator=(const check_context &) = delete;

  const unsigned char *t;
  std::int64_t len;
  linearization_params lin;
  xref_data x;
  object_reader reader;
  object_layout layout;
  page_tree tree;
  file_encryption encryption;
  fault_list out;

  std::int32_t first_section = -1;  // the first-page cross-reference section, in x.sections
  std::int32_t main_section = -1;   // the main one
  std::int64_t first_page_offset = -1;  // where the first page's page object stands
  std::int32_t hint_place = -1;     // the hint stream object in layout.objects
  std::int64_t first_part_end = -1; // the end of the first page's part, when known

  // The hint tables, as read.
  bool hints_read = false;
  page_offset_table page_offsets;
  shared_object_table shared_objects;
  bool has_outline_table = false;
  outline_hint_table outlines;

  // From the page offset hint table, when it agrees with the page count:
  // each page's part as objects [page_begin[k], page_end[k]) of layout.
  std::vector<std::int32_t> page_begin, page_end;
  // From the shared object hint table: each group's first object in layout
  // (-1 where the table and the layout part ways) and its object count.
  std::vector<std::int32_t> group_begin;
};

// The parts of the check, in the order they run; each adds to c.out.
void check_xref_structure(check_context &c);    // the sections, /T, the trailers
void check_hint_stream(check_context &c);       // /H, decoding, the tables read
void check_page_offsets(check_context &c);      // the page offset table against the layout, /E
void check_shared_objects(check_context &c);    // the shared object table against the layout
void check_outline_table(check_context &c);     // the outline table against the layout
void check_part_structure(check_context &c);    // what each page uses against where it stands
// Last, since the walks before it have read most objects and the reader
// keeps where each one begins: every entry of the first-page and main
// sections on its object, and each compressed one in its object stream.
void check_xref_entries(check_context &c);

// 'trailer_root()' - /Root of the dictionary of section i, or -1.
std::int64_t trailer_root(const check_context &c, std::int32_t i);

// 'document_root()' - /Root of the first-page trailer, or else of the newest
// trailer with one; -1.
std::int64_t document_root(const check_context &c);

// 'object_place_text()' - "object N at offset X" for a place of the layout.
std::string object_place_text(const check_context &c, std::int32_t place);

}  // namespace quire
