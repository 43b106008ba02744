// An indirect object where the cross-reference data says one begins
// (ISO 32000-1, 7.3.10 and 7.3.8): "NUM GEN obj", its value, for a stream
// the data between "stream" and "endstream", and "endobj".
#pragma once

#include <cstdint>

#include "xref/xref_data.h"

namespace quire {

struct indirect_object {
  bool found = false;          // "NUM GEN obj" begins at the offset
  std::int64_t num = -1;
  std::int64_t gen = -1;
  std::int64_t start = 0;      // the first digit of the header
  std::int64_t value_pos = 0;  // the first byte of the value
  std::int64_t value_end = 0;  // just past the value; equal to value_pos when none can be read
  bool is_stream = false;      // the value is a dictionary followed by "stream"
  // Stream data: from the byte after the end of line that follows "stream"
  // for /Length bytes, or up to the end of line before "endstream" when
  // /Length does not end there.
  std::int64_t data_pos = 0;
  std::int64_t data_len = 0;
  bool length_ok = false;      // a direct /Length that ends where "endstream" follows
  std::int64_t length_ref = -1;  // the object number of an indirect /Length
  // Just past "endobj", or -1 when it does not follow where it should.
  std::int64_t end = -1;
};

// 'object_header_at()' - whether "NUM GEN obj" begins exactly at pos: the
// object number's first digit at pos, PDF white-space between the parts,
// and "obj" not followed by a regular character. num, gen and the position
// after "obj" are written on success.
bool object_header_at(const unsigned char *t, std::int64_t len, std::int64_t pos, std::int64_t *num,
                      std::int64_t *gen, std::int64_t *after);

// 'read_object_at()' - the object whose header begins at pos in t[0, len).
// A stream's data is taken from a direct /Length; a /Length given as a
// reference is left in length_ref for the caller (see set_stream_length),
// and meanwhile the data runs to "endstream".
indirect_object read_object_at(const unsigned char *t, std::int64_t len, std::int64_t pos);

// 'set_stream_length()' - take length as the stream's /Length, as
// read_object_at does with a direct one.
void set_stream_length(indirect_object &o, const unsigned char *t, std::int64_t len, std::int64_t length);

// Where an in-use entry's offset lands.
enum class entry_target : std::uint8_t {
  header,      // on the header of the object it names, number and generation
  after_space, // on white-space before that header
  elsewhere,   // on anything else: another object, the middle of one, past the file
};

// 'entry_target_of()' - where the in-use entry e of t[0, len) points.
entry_target entry_target_of(const unsigned char *t, std::int64_t len, const xref_entry &e);

}  // namespace quire
