// One definition per object number: the one the file's cross-reference data
// gives, where that data is present and right, else the last one the raw
// scan found (ISO 32000-1, 7.5.4 to 7.5.8).
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/obj_table.h"
#include "xref/xref_data.h"

namespace quire {

// What the cross-reference data decided.
struct chosen_definitions {
  // Numbers the data marks free, in a section found right: no definition of
  // them is kept, and a reference to one names no object. Rising.
  std::vector<std::int64_t> free_numbers;
  // Numbers kept from the scan, since the data does not give them or gives
  // them wrongly; and whether an entry of the data missed its object (an
  // entry at the header of an object stream or a cross-reference stream,
  // which are not kept, does not).
  std::int64_t scanned = 0;
  bool wrong_entries = false;
};

// 'choose_definitions()' - keep one entry per object number of the table
// (scanned objects and object-stream members, as expand_object_streams left
// them), and leave out the cross-reference streams.
//
// For a number whose newest entry in x is in use, the entry kept is the
// scanned object whose header stands at the entry's offset (white-space
// before it allowed) with the entry's number and generation; for a
// compressed entry, the member at the entry's index of the object stream
// that x places at its own offset, when that member has the number. For a
// number whose newest entry is free, in a section read to its end whose
// other entries are all right, no entry is kept. Every other number, one
// that x does not give or gives wrongly, or all of them when the file has
// no readable cross-reference data, keeps the last entry in table order, as
// dedup_objects does. A number whose kept entry is a cross-reference stream
// keeps none.
//
// Nothing is chosen when the largest number exceeds max_object_num (the
// duplicates stay, and the output side refuses the document); the
// cross-reference streams are still left out. Throws std::bad_alloc.
chosen_definitions choose_definitions(obj_list &table, const unsigned char *input, std::int64_t len,
                                      const xref_data &x);

}  // namespace quire
