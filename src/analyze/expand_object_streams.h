// Object streams and cross-reference streams (ISO 32000-1, 7.5.7 and 7.5.8).
#pragma once

#include "analyze/obj_table.h"

namespace quire {

// 'expand_object_streams()' - replace each readable object stream of the
// table by its members, in index order and at its place, as ordinary objects
// without stream; leave out every cross-reference stream. An object stream
// that cannot be read (bad /N or /First, no data, a filter other than
// FlateDecode, data that does not inflate within 268435456 bytes, an index
// region not shorter than the data) stays as a stream object; one whose index
// yields no pair vanishes with its members. Members with bad numbers or
// extents are dropped one by one.
// table (in, out). Returns whether the table held an object stream or a
// cross-reference stream, readable or not. Throws std::bad_alloc when the
// heap runs out.
bool expand_object_streams(obj_list &table);

}  // namespace quire
