// The data of a stream object: which bytes of the input it is, as readers
// take it (ISO 32000-1, 7.3.8.1).
#pragma once

#include <cstdint>

#include "analyze/obj_table.h"

namespace quire {

// What a stream's data is, and whether its /Length says so.
struct stream_extent {
  const unsigned char *data = nullptr;  // into the input, not owned
  std::int64_t len = 0;
  // The end-of-line that stands between the data and "endstream" in the
  // input (none when the keyword follows the data directly or is missing).
  stream_eol eol = stream_eol::none;
  // The stream's /Length (a direct integer, or a reference to an integer
  // object of the table) gives exactly this extent: its text may stand as it
  // is. When false, the extent is the scanned one and the output must state
  // its length itself.
  bool length_right = false;
};

// 'stream_data_extent()' - the data of the stream object e, the one rule
// for a stream's data wherever it is taken (the texts the writer copies,
// the data that --compress-streams compresses).
//
// table (in): the object table, for an indirect /Length; input, input_len
// (in): the input whose bytes e was scanned from; e (in): an entry with
// has_stream set (any other gives an empty extent).
//
// The data is the /Length bytes after the end-of-line that follows the
// keyword "stream" when /Length, direct or an indirect integer, ends exactly
// where an end-of-line and "endstream", or "endstream" itself, follow;
// otherwise it is what the object scan found: the bytes up to the
// end-of-line before "endstream" (or before "endobj" without one). So a
// right /Length that counts the end-of-line keeps that byte, and a wrong
// one (negative, past the data, short) does not decide anything.
// Data that the run holds in the input's place (an encrypted input's, once
// decrypted: decrypt_input) is taken as it is, length_right false. Never
// reads outside input[0, input_len). Thread-safe over a table that
// does not change.
stream_extent stream_data_extent(const obj_list &table, const unsigned char *input, std::int64_t input_len,
                                 const obj_entry &e);

// What a stream's /Length states: value, a direct non-negative integer or
// the integer that the object it refers to holds (-1 for a missing,
// negative, unreadable or unresolved /Length); ref, the number of the object
// a /Length reference names (whatever that object is), 0 for a direct value.
struct stream_length {
  std::int64_t value = -1;
  std::int64_t ref = 0;
};

// 'stream_length_of()' - e's /Length, read from its text (the first
// top-level /Length) and, for a reference, from the table.
stream_length stream_length_of(const obj_list &table, const obj_entry &e);

}  // namespace quire
