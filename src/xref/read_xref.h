// Reading a file's cross-reference data as it stands: from the offset that
// the last "startxref" gives, through each section's /XRefStm and /Prev
// (ISO 32000-1, 7.5.5, 7.5.6 and 7.5.8.4).
#pragma once

#include <cstdint>

#include "xref/xref_data.h"

namespace quire {

// The file's last "startxref" and the offset after it.
struct startxref_at {
  std::int64_t keyword = -1;  // position of the keyword, or -1 when there is none
  std::int64_t value = -1;    // the offset it gives, or -1 when no number follows
  std::int64_t after = -1;    // just past the number
};

// 'find_startxref()' - the last "startxref" of t[0, len).
startxref_at find_startxref(const unsigned char *t, std::int64_t len);

// 'read_xref()' - the cross-reference data of the file t[0, len) whose last
// "startxref" gives start.
//
// The section at start is read first; after a classic table comes the
// cross-reference stream its /XRefStm names, then the section its /Prev
// names, and so on. Each offset must be where a section begins ("xref", or
// the header of a /Type /XRef stream object); white-space before it is
// taken with an irregular fault. The chain ends at a section without /Prev,
// at a fault that leaves the next offset unknown, at an offset read before
// (a loop), or after 4096 sections.
//
// The newest entry of a number is the one of the first section read that
// gives it, with one exception: in a hybrid file a free entry of a table does
// not hide the entry its /XRefStm stream gives.
//
// Bounds: all sections together give at most len / 4 + 262144 entries;
// a stream's data is decoded only as far as its /Index and that bound
// allow; a subsection is read only as far as the file goes. What lies past a
// bound is a broken fault, never an allocation. Throws std::bad_alloc when
// the heap runs out.
xref_data read_xref(const unsigned char *t, std::int64_t len, std::int64_t start);

// 'read_file_xref()' - read_xref from the file's last "startxref"; with a
// broken fault when there is none.
xref_data read_file_xref(const unsigned char *t, std::int64_t len);

}  // namespace quire
