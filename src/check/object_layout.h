// Where the file's objects stand: every object the cross-reference data
// gives an offset for, in file order, with the bytes it takes up to the next
// object or cross-reference table. A member of an object stream stands where
// its stream stands: the hint tables count and measure objects as they lie
// in the file (ISO 32000-1, F.4), so a stream of members is one object there.
#pragma once

#include <cstdint>
#include <vector>

#include "xref/xref_data.h"

namespace quire {

struct placed_object {
  std::int64_t offset = 0;
  std::int64_t num = 0;
  std::int64_t end = 0;  // the next object's offset, the next table's start, or the file's end
};

struct object_layout {
  std::vector<placed_object> objects;  // by rising offset
  // By index into xref_data::entries: the index into objects of where that
  // entry's object stands (an object stream's for a compressed one), or -1.
  std::vector<std::int32_t> place_of_entry;
};

// 'build_object_layout()' - the layout of the newest entries of x in a file
// of len bytes. Entries whose offset lies outside the file are left out.
object_layout build_object_layout(const xref_data &x, std::int64_t len);

// 'place_of()' - the index into layout.objects where object num stands, or -1.
std::int32_t place_of(const object_layout &layout, const xref_data &x, std::int64_t num);

// 'place_at()' - the index of the object that begins exactly at offset, or -1.
std::int32_t place_at(const object_layout &layout, std::int64_t offset);

// 'first_place_from()' - the index of the first object at or after offset
// (objects.size() when none is).
std::int32_t first_place_from(const object_layout &layout, std::int64_t offset);

}  // namespace quire
