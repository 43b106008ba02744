// Reading object streams: the decoded data, the index of number and offset
// pairs, and the extent of each member's text. Only one stream's decoded data
// is held at a time, in one block that serves every stream in turn.
#include "xref/object_stream.h"

#include <cstdint>

#include "codec/bounded_inflate.h"
#include "lex/char_class.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// Rooms for the inflated data: 8 times the compressed length plus 64 KiB at
// first, then four times larger each time, up to 256 MiB.
constexpr std::uint64_t room_cap = 268435456;

// 'room()' - at least n bytes of buf; throws std::bad_alloc.
unsigned char *room(object_stream_buffer &buf, std::size_t n) {
  if (n > buf.size) {
    buf.bytes.reset();  // the old contents are not needed
    buf.size = 0;
    buf.bytes = heap_alloc<unsigned char>(n);
    buf.size = n;
  }
  return buf.bytes.get();
}

// 'inflate_stream()' - inflate a FlateDecode object stream into d.
//
// The result is that of trying each room in turn until the data fits, the
// last room being 268435456 bytes (or the first one, when that is larger):
// the data is taken at the first room it fits in, and a stream that fits in
// none is not read. Instead of decoding again at every room, a stream that
// does not fit the first one is measured and decoded once more at its size.
bool inflate_stream(const unsigned char *raw, std::int64_t raw_len, object_stream_buffer &buf,
                    decoded_object_stream &d) {
  const std::uint64_t src_len = static_cast<std::uint64_t>(raw_len);
  const std::uint64_t first_room = 8 * src_len + 65536;
  const std::uint64_t last_room = first_room > room_cap - 1 ? first_room : room_cap;
  if (first_room > bd_max_capacity) return false;  // every attempt would fail

  std::uint64_t n = 0;
  unsigned char *out = room(buf, static_cast<std::size_t>(first_room) + 1);
  if (bounded_inflate(raw, src_len, out, first_room, &n) != 0) {
    if (last_room == first_room) return false;
    std::uint64_t size = 0;
    if (bounded_inflate_size(raw, src_len, &size) != 0 || size > last_room) return false;
    out = room(buf, static_cast<std::size_t>(size) + 1);
    if (bounded_inflate(raw, src_len, out, size, &n) != 0) return false;
  }
  d.data = out;
  d.len = static_cast<std::int64_t>(n);
  return true;
}

// Trailing trim of a member: SP, LF, NUL, HT and CR (not form feed).
bool trailing_trim(unsigned char c) { return c == ' ' || c == '\n' || c == 0 || c == '\t' || c == '\r'; }

}  // namespace

object_stream_dims read_object_stream_dims(const unsigned char *dict, std::int64_t len) {
  return {dict_int(dict, len, "N"), dict_int(dict, len, "First")};
}

bool decode_object_stream(const unsigned char *dict, std::int64_t dict_len, const unsigned char *raw,
                          std::int64_t raw_len, object_stream_buffer &buf, decoded_object_stream &d) {
  if (!raw || raw_len == 0) return false;
  if (find_name(dict, dict_len, 0, dict_len, "FlateDecode") >= 0) return inflate_stream(raw, raw_len, buf, d);
  if (find_name(dict, dict_len, 0, dict_len, "Filter") >= 0) return false;  // not supported
  d.data = raw;  // no filter: the raw bytes, read in place
  d.len = raw_len;
  return true;
}

bool object_stream_members(const decoded_object_stream &d, const object_stream_dims &dims,
                           std::vector<object_stream_member> &members) {
  members.clear();
  const std::int64_t n = d.len, first = dims.first;
  if (dims.n < 1 || first < 1 || first >= n || dims.n > n) return false;

  // The index: pairs of number and offset, read with /First as the limit,
  // each kept as a member whose start is its offset for now. Room is
  // reserved only for the pairs that the index region can hold.
  members.reserve(static_cast<std::size_t>(object_stream_pair_room(dims)));
  std::int64_t pos = 0;
  while (static_cast<std::int64_t>(members.size()) < dims.n) {
    std::int64_t num = parse_int_at(d.data, first, &pos);
    if (num < 0) break;
    std::int64_t off = parse_int_at(d.data, first, &pos);
    if (off < 0) break;
    members.push_back({num, off, 0, static_cast<std::int64_t>(members.size())});
  }

  // Each member runs from its offset to the next one's (the last to the end
  // of the data), trimmed at both ends. The members kept move to the front;
  // the next pair's offset is read before its place is written.
  const std::size_t pairs = members.size();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::int64_t num = members[i].num, off = members[i].start;
    if (num < 1 || off >= n - first) continue;  // start = off + first at or past n
    const std::int64_t start_at = off + first;
    std::int64_t end_at = n;
    if (i + 1 < pairs) {
      const std::int64_t next = members[i + 1].start;
      if (next > n - first) continue;  // the next start lies past n
      end_at = next + first;
    }
    if (start_at >= end_at) continue;
    std::int64_t s = start_at, z = end_at;
    s = skip_pdf_ws(d.data, z, s);
    while (z > s && trailing_trim(d.data[z - 1])) --z;
    if (s >= z) continue;
    members[kept++] = {num, s, z, static_cast<std::int64_t>(i)};
  }
  members.resize(kept);
  return true;
}

bool read_object_stream_index(const decoded_object_stream &d, const object_stream_dims &dims,
                              std::vector<object_stream_pair> &pairs) {
  pairs.clear();
  if (dims.n < 1 || dims.first < 1 || dims.first >= d.len) return false;
  pairs.reserve(static_cast<std::size_t>(object_stream_pair_room(dims)));
  std::int64_t pos = 0;
  while (static_cast<std::int64_t>(pairs.size()) < dims.n) {
    const std::int64_t num = parse_int_at(d.data, dims.first, &pos);
    if (num < 0) break;
    const std::int64_t off = parse_int_at(d.data, dims.first, &pos);
    if (off < 0) break;
    pairs.push_back({num, off});
  }
  return true;
}

}  // namespace quire
