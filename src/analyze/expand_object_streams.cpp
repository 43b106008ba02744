// Expanding object streams. An object stream (/Type /ObjStm) holds N objects
// without headers: its decoded data begins with N pairs of integers, an
// object number and an offset counted from /First, followed by the objects
// themselves (ISO 32000-1, 7.5.7). Only one stream's decoded data is held at
// a time, in one block that serves every stream in turn, and each member's
// text is copied once, out of it.
#include "analyze/expand_object_streams.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/heap_block.h"
#include "core/huge_pages.h"
#include "lex/char_class.h"
#include "lex/dict_text.h"
#include "lex/scan.h"
#include "lex/white_space.h"
#include "quire.h"

namespace quire {

namespace {

// Rooms for the inflated data: 8 times the compressed length plus 64 KiB at
// first, then four times larger each time, up to 256 MiB.
constexpr std::uint64_t room_cap = 268435456;
// The decoder takes no destination above 1 GiB.
constexpr std::uint64_t decoder_limit = std::uint64_t{1} << 30;

// The block that inflated data goes into, kept from one object stream to
// the next and grown when a stream needs more room than any before it.
struct decode_block {
  heap_block<unsigned char> bytes;
  std::size_t size = 0;

  // 'room()' - at least n bytes; throws std::bad_alloc.
  unsigned char *room(std::size_t n) {
    if (n > size) {
      bytes.reset();  // the old contents are not needed
      size = 0;
      bytes = heap_alloc<unsigned char>(n);
      size = n;
    }
    return bytes.get();
  }
};

// The decoded data of one object stream: in the shared block, or the raw
// stream bytes in place when the stream has no filter.
struct decoded_data {
  const unsigned char *data = nullptr;
  std::int64_t len = 0;
};

// 'inflate_members()' - inflate a FlateDecode object stream into d.
//
// The result is that of trying each room in turn until the data fits, the
// last room being 268435456 bytes (or the first one, when that is larger):
// the data is taken at the first room it fits in, and a stream that fits in
// none is not read. Instead of decoding again at every room, a stream that
// does not fit the first one is measured and decoded once more at its size.
bool inflate_members(const obj_entry &e, decode_block &block, decoded_data &d) {
  const std::uint64_t src_len = static_cast<std::uint64_t>(e.stream_len);
  const std::uint64_t first_room = 8 * src_len + 65536;
  const std::uint64_t last_room = first_room > room_cap - 1 ? first_room : room_cap;
  if (first_room > decoder_limit) return false;  // every attempt would fail

  std::uint64_t n = 0;
  unsigned char *out = block.room(static_cast<std::size_t>(first_room) + 1);
  if (inflate_decompress(e.stream_data, src_len, out, first_room, &n) != 0) {
    if (last_room == first_room) return false;
    std::uint64_t size = 0;
    auto *count_only = reinterpret_cast<unsigned char *>(UINTPTR_MAX);
    if (inflate_decompress(e.stream_data, src_len, count_only, last_room, &size) != 0 || size > last_room)
      return false;
    out = block.room(static_cast<std::size_t>(size) + 1);
    if (inflate_decompress(e.stream_data, src_len, out, size, &n) != 0) return false;
  }
  d.data = out;
  d.len = static_cast<std::int64_t>(n);
  return true;
}

// 'decode_members()' - the decoded data of an object stream, or false when
// the stream is to stay as it is.
bool decode_members(const obj_entry &e, decode_block &block, decoded_data &d) {
  const unsigned char *t = e.text_bytes();
  if (find_name(t, e.text_len, 0, e.text_len, "FlateDecode") >= 0) return inflate_members(e, block, d);
  if (find_name(t, e.text_len, 0, e.text_len, "Filter") >= 0) return false;  // not supported
  d.data = e.stream_data;  // no filter: the raw bytes, read in place
  d.len = e.stream_len;
  return true;
}

// Trailing trim of a member: SP, LF, NUL, HT and CR (not form feed).
bool trailing_trim(unsigned char c) { return c == ' ' || c == '\n' || c == 0 || c == '\t' || c == '\r'; }

// 'member_entry()' - a table entry for the member text d[start, end).
obj_entry member_entry(obj_list &out, std::int64_t num, const decoded_data &d, std::int64_t start,
                       std::int64_t end) {
  obj_list_charge_text(out, end - start);
  obj_entry m;
  m.num = num;
  m.gen = 0;
  m.header_pos = m.dict_pos = m.stream_pos = -1;
  m.page_index = -1;
  m.endobj_pos = m.end_pos = 0;
  m.text = extract_dict_text(d.data, start, end, &m.text_len);
  if (!m.text) throw std::bad_alloc();  // the range is not empty: the heap ran out
  switch (check_dict_type(m.text_bytes(), m.text_len)) {
    case dict_page: m.is_page = 1; break;
    case dict_pages: m.is_pages = 1; break;
    case dict_catalog: m.is_catalog = 1; break;
    default: break;
  }
  return m;
}

// 'expand_one()' - the members of the object stream e into out; false when
// e is to be kept unchanged.
bool expand_one(const obj_entry &e, decode_block &block, obj_list &out) {
  const unsigned char *t = e.text_bytes();
  const std::int64_t N = dict_int(t, e.text_len, "N");
  const std::int64_t first = dict_int(t, e.text_len, "First");
  if (N < 1 || first < 1 || !e.stream_data || e.stream_len == 0) return false;

  decoded_data d;
  if (!decode_members(e, block, d)) return false;
  const std::int64_t n = d.len;
  if (first >= n || N > n) return false;

  // The index: pairs of number and offset, read with /First as the limit,
  // up to N pairs or the first pair that is not two non-negative integers.
  // /N comes from the file: room is reserved only for the pairs that the index
  // region can hold (a pair takes at least four bytes, "1 0 " ), not for N.
  std::vector<std::int64_t> nums, offs;
  const std::int64_t room = std::min(N, first / 4 + 1);
  nums.reserve(static_cast<std::size_t>(room));
  offs.reserve(static_cast<std::size_t>(room));
  std::int64_t pos = 0;
  while (static_cast<std::int64_t>(nums.size()) < N) {
    std::int64_t num = parse_int_at(d.data, first, &pos);
    if (num < 0) break;
    std::int64_t off = parse_int_at(d.data, first, &pos);
    if (off < 0) break;
    nums.push_back(num);
    offs.push_back(off);
  }

  // Each member runs from its offset to the next one's (the last to the end
  // of the data), trimmed at both ends.
  const std::size_t pairs = nums.size();
  for (std::size_t i = 0; i < pairs; ++i) {
    if (nums[i] < 1 || offs[i] >= n - first) continue;  // start = offs[i] + first at or past n
    const std::int64_t start_at = offs[i] + first;
    std::int64_t end_at = n;
    if (i + 1 < pairs) {
      if (offs[i + 1] > n - first) continue;  // the next start lies past n
      end_at = offs[i + 1] + first;
    }
    if (start_at >= end_at) continue;
    std::int64_t s = start_at, z = end_at;
    s = skip_pdf_ws(d.data, z, s);
    while (z > s && trailing_trim(d.data[z - 1])) --z;
    if (s >= z) continue;
    obj_list_push(out, member_entry(out, nums[i], d, s, z));
  }
  return true;  // e itself is not kept, with or without members
}

// What a stream object is to the expansion.
enum class stream_kind : std::uint8_t { other, xref, objstm };

// 'stream_kinds()' - the kind of each entry of the table, each dictionary
// read once; an /XRef type wins over /ObjStm. *any tells whether some entry
// is not of the other kind.
std::vector<stream_kind> stream_kinds(const obj_list &table, bool *any) {
  std::vector<stream_kind> kinds(table.entries.size(), stream_kind::other);
  *any = false;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const obj_entry &e = table.entries[i];
    if (!e.has_stream || !e.text) continue;
    if (has_type(e.text_bytes(), e.text_len, "XRef"))
      kinds[i] = stream_kind::xref;
    else if (has_type(e.text_bytes(), e.text_len, "ObjStm"))
      kinds[i] = stream_kind::objstm;
    else
      continue;
    *any = true;
  }
  return kinds;
}

// 'reserve_for_members()' - room in out for the entries of table and the
// members its object streams may hold, so that the new table does not move
// while it grows. Each stream counts the pairs its index region can hold
// (see expand_one), and no more than the bytes it may inflate to; the room is
// a hint only, left out when the heap cannot give it.
void reserve_for_members(const obj_list &table, const std::vector<stream_kind> &kinds, obj_list &out) {
  std::uint64_t room = table.entries.size();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != stream_kind::objstm) continue;
    const obj_entry &e = table.entries[i];
    const std::int64_t N = dict_int(e.text_bytes(), e.text_len, "N");
    const std::int64_t first = dict_int(e.text_bytes(), e.text_len, "First");
    if (N < 1 || first < 1) continue;
    const std::uint64_t inflated = 8 * static_cast<std::uint64_t>(e.stream_len) + 65536;
    room += std::min<std::uint64_t>({static_cast<std::uint64_t>(N), static_cast<std::uint64_t>(first / 4 + 1),
                                     inflated});
  }
  try {
    out.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, std::uint64_t{1} << 22)));
    prefer_huge_pages(out.entries.data(), out.entries.capacity() * sizeof(obj_entry));
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
}

}  // namespace

// 'expand_object_streams()' - members in place of object streams, no xref streams.
void expand_object_streams(obj_list &table) {
  // Most documents have neither kind of stream: then nothing moves.
  bool any = false;
  const std::vector<stream_kind> kinds = stream_kinds(table, &any);
  if (!any) return;

  decode_block block;
  obj_list out;
  reserve_for_members(table, kinds, out);
  out.text_total = table.text_total;  // the texts that move keep their charge
  out.text_budget = table.text_budget;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    obj_entry &e = table.entries[i];
    if (kinds[i] == stream_kind::xref) continue;  // dropped, text freed with the table
    if (kinds[i] != stream_kind::objstm || !expand_one(e, block, out)) obj_list_push(out, std::move(e));
  }
  table = std::move(out);
}

}  // namespace quire
