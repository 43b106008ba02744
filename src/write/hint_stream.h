// The primary hint stream of a linearized file (ISO 32000-1 Annex F): the page
// offset hint table, the shared object hint table and, when the document has
// outlines, the outline hint table, packed bit by bit and compressed into one
// /FlateDecode stream object.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/run_state.h"
#include "core/bit_writer.h"
#include "write/output_plan.h"
#include "write/page_groups.h"

namespace quire {

// The statistics behind the two tables and the uncompressed table data.
//
// The shared object hint table has one entry (a group of exactly one object)
// for each object of the first page's part, then one for each shared object;
// an object's shared-object identifier is its position in that
// sequence. Lengths and offsets are taken modulo 2^32, as the 32-bit fields of
// the tables hold them.
struct hint_tables {
  std::vector<std::int32_t> page_obj_count;     // objects in each page's group
  std::vector<std::uint32_t> page_length;       // bytes of each page's group
  std::vector<std::int32_t> page_shared_count;  // identifiers listed per page
  std::vector<page_group> page_shared_ids;      // shared objects each page uses
  bit_writer hint_bits;                         // the uncompressed tables
  std::uint64_t shared_offset = 0;              // /S: where the shared table starts
  std::uint64_t outline_offset = 0;             // /O: where the outline table starts, or 0

  // The 32-bit fields of hint_bits (at whole bytes) that hold offsets in
  // the file, which count from h0; and the h0 they were written for.
  std::uint64_t offset_fields[3] = {};
  int offset_field_count = 0;
  std::int64_t h0 = 0;
};

// 'bitlen()' - number of binary digits of d; 0 when d is 0.
int bitlen(std::uint32_t d);

// 'build_hint_tables()' - compute the statistics and pack both tables.
//
// run: the object table with each entry's used_by (in); plan: the entries
// with their final texts (in); h0: the planned offset of the hint
// stream object, which is also where the first page's page object stands when
// the hint stream is disregarded (in).
hint_tables build_hint_tables(const run_state &run, const output_plan &plan, std::int64_t h0);

// 'place_hint_tables()' - tables of build_hint_tables made for another h0
// turned into those it makes for h0: the offsets count from the new h0,
// nothing else depends on it.
void place_hint_tables(hint_tables &h, std::int64_t h0);

// 'build_hint_stream()' - build the tables, compress them and store the hint
// stream object as the text of the plan's hint stream entry. built, when not
// null and filled (hint_bits has data), holds the tables that
// build_hint_tables made of this plan for some h0 already; they are placed
// at h0 and taken over instead of built again. False, with the message set,
// when the compression fails.
bool build_hint_stream(const run_state &run, output_plan &plan, std::int64_t h0, hint_tables *built = nullptr);

}  // namespace quire
