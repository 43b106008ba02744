// Reading object streams (ISO 32000-1, 7.5.7). An object stream holds /N
// objects without headers: its decoded data begins with N pairs of integers,
// an object number and an offset counted from /First, followed by the
// objects themselves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/heap_block.h"

namespace quire {

// /N and /First of an object stream's dictionary: the integer after each
// key, or -1 where there is none.
struct object_stream_dims {
  std::int64_t n = -1;
  std::int64_t first = -1;
};

// 'read_object_stream_dims()' - /N and /First of the dictionary text
// dict[0, len).
object_stream_dims read_object_stream_dims(const unsigned char *dict, std::int64_t len);

// 'object_stream_pair_room()' - the most index pairs that a stream of dims
// can hold: /N, and no more than a region of /First bytes holds (a pair takes
// at least four bytes, "1 0 "). A count of what to reserve that does not
// trust /N; 0 when the stream cannot be read.
inline std::int64_t object_stream_pair_room(const object_stream_dims &dims) {
  if (dims.n < 1 || dims.first < 1) return 0;
  const std::int64_t region = dims.first / 4 + 1;
  return dims.n < region ? dims.n : region;
}

// The block that decoded data goes into, kept from one object stream to the
// next and grown when a stream needs more room than any before it.
struct object_stream_buffer {
  heap_block<unsigned char> bytes;
  std::size_t size = 0;
};

// The decoded data of one object stream: in an object_stream_buffer, or the
// stream's own bytes when it has no filter.
struct decoded_object_stream {
  const unsigned char *data = nullptr;
  std::int64_t len = 0;
};

// 'decode_object_stream()' - the decoded data of the object stream with the
// dictionary text dict[0, dict_len) and the stream bytes raw[0, raw_len),
// into d (through buf when it is compressed).
// False when the stream is not to be read: no data, a filter other than
// FlateDecode, or data that does not inflate within 268435456 bytes (each
// room of 8 times the compressed length plus 64 KiB, then four times larger,
// tried in turn; the data is taken at the first room it fits in). Throws
// std::bad_alloc when the heap runs out.
bool decode_object_stream(const unsigned char *dict, std::int64_t dict_len, const unsigned char *raw,
                          std::int64_t raw_len, object_stream_buffer &buf, decoded_object_stream &d);

// One member of an object stream: its object number, the extent of its
// text in the decoded data, [start, end), white space trimmed at both ends,
// and its place in the index (0 for the first pair), by which a
// cross-reference stream names it.
struct object_stream_member {
  std::int64_t num;
  std::int64_t start;
  std::int64_t end;
  std::int64_t index;

  bool operator==(const object_stream_member &) const = default;
};

// 'object_stream_members()' - the members of the decoded data d of a stream
// with dims, in index order, into members (cleared first).
//
// The index is read with /First as its limit, up to /N pairs or the first
// pair that is not two non-negative integers. Each member runs from its
// offset to the next one's (the last to the end of the data), trimmed: PDF
// white space in front, SP, LF, NUL, HT and CR behind. Members with a number
// below 1, a start or an end past the data, or no text left are passed over.
// False when the stream cannot be read at all (/N or /First below 1, /First
// not inside the data, /N above its length); true otherwise, also when no
// member is left. Throws std::bad_alloc when the heap runs out.
bool object_stream_members(const decoded_object_stream &d, const object_stream_dims &dims,
                           std::vector<object_stream_member> &members);

// One pair of an object stream's index, as it stands: the object number and
// the offset of its text from /First.
struct object_stream_pair {
  std::int64_t num;
  std::int64_t offset;
};

// 'read_object_stream_index()' - the pairs of the index of the decoded data
// d of a stream with dims, in index order, into pairs (cleared first): read
// with /First as the limit, up to /N pairs or the first pair that is not two
// non-negative integers. Nothing is passed over, so that pair i is the
// member a compressed cross-reference entry names by index i. False when
// the stream cannot be read at all (/N or /First below 1, /First not inside
// the data). Throws std::bad_alloc when the heap runs out.
bool read_object_stream_index(const decoded_object_stream &d, const object_stream_dims &dims,
                              std::vector<object_stream_pair> &pairs);

}  // namespace quire
