// Expanding object streams: the members of each stream (read by
// xref/object_stream) go into the object table in its place, each member's
// text copied once, out of the decoded data.
#include "analyze/expand_object_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

#include "core/huge_pages.h"
#include "lex/dict_entries.h"
#include "lex/dict_text.h"
#include "lex/scan.h"
#include "xref/object_stream.h"

namespace quire {

namespace {

// 'member_end()' - where the member's own object ends: just past the value
// that begins its text, when one can be read there. A member is one object,
// but the index may not say where the next begins (an /N one too small
// leaves the last object listed running into the one not listed), so the
// value ends it; a text that no grammar reads keeps the extent the index
// gives. *is_value tells which.
std::int64_t member_end(const object_stream_member &member, const decoded_object_stream &d, bool *is_value) {
  const std::int64_t v = value_end(d.data, member.end, member.start);
  *is_value = v > member.start;
  return *is_value ? v : member.end;
}

// 'add_member()' - a table entry at the end of out for the member's text in
// d, the object stream whose header stands at container_pos. The entry is
// filled in where it stands: a member is not moved into the table.
void add_member(obj_list &out, const object_stream_member &member, const decoded_object_stream &d,
                std::int64_t container_pos) {
  bool is_value = false;
  const std::int64_t end = member_end(member, d, &is_value);
  obj_list_charge_text(out, end - member.start);
  obj_entry &m = obj_list_add(out);
  m.num = member.num;
  m.container_pos = container_pos;
  m.member_index = member.index;
  m.gen = 0;
  m.header_pos = m.dict_pos = m.stream_pos = -1;
  m.page_index = -1;
  m.endobj_pos = m.end_pos = 0;
  m.text = extract_dict_text(d.data, member.start, end, &m.text_len);
  if (!m.text) throw std::bad_alloc();  // the range is not empty: the heap ran out
  // A text that names keep as they are holds the value just read; spelling
  // out escapes may split a name (/A#20B), so such a text is read again.
  // Only a text with a "#" has escapes to spell out.
  const bool escapes = std::memchr(m.text.get(), '#', static_cast<std::size_t>(m.text_len)) != nullptr;
  m.text_is_value = is_value && !escapes ? 1 : 0;
  if (escapes) spell_out_text(m);
  switch (check_dict_type(m.text_bytes(), m.text_len)) {
    case dict_page: m.is_page = 1; break;
    case dict_pages: m.is_pages = 1; break;
    case dict_catalog: m.is_catalog = 1; break;
    default: break;
  }
}

// What one expansion keeps from stream to stream: the block of decoded data
// and the list of members.
struct expansion {
  object_stream_buffer buf;
  std::vector<object_stream_member> members;
};

// 'expand_one()' - the members of the object stream e, whose dictionary
// gives dims, into out; false when e is to be kept unchanged.
bool expand_one(const obj_entry &e, const object_stream_dims &dims, expansion &x, obj_list &out) {
  if (object_stream_pair_room(dims) == 0) return false;  // /N or /First below 1
  decoded_object_stream d;
  if (!decode_object_stream(e.text_bytes(), e.text_len, e.stream_data, e.stream_len, x.buf, d)) return false;
  if (!object_stream_members(d, dims, x.members)) return false;
  for (const object_stream_member &m : x.members) add_member(out, m, d, e.header_pos);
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
// a hint only, left out when the heap cannot give it. Returns the dims of
// the object streams, in table order, for the expansion.
std::vector<object_stream_dims> reserve_for_members(const obj_list &table, const std::vector<stream_kind> &kinds,
                                                    obj_list &out) {
  std::vector<object_stream_dims> dims;
  std::uint64_t room = table.entries.size();
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    if (kinds[i] != stream_kind::objstm) continue;
    const obj_entry &e = table.entries[i];
    dims.push_back(read_object_stream_dims(e.text_bytes(), e.text_len));
    const std::int64_t pairs = object_stream_pair_room(dims.back());
    const std::uint64_t inflated = 8 * static_cast<std::uint64_t>(e.stream_len) + 65536;
    room += std::min<std::uint64_t>(static_cast<std::uint64_t>(pairs), inflated);
  }
  try {
    out.entries.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(room, std::uint64_t{1} << 22)));
    prefer_huge_pages(out.entries.data(), out.entries.capacity() * sizeof(obj_entry));
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {
  }
  return dims;
}

}  // namespace

// 'expand_object_streams()' - members in place of object streams, no xref streams.
bool expand_object_streams(obj_list &table) {
  // Most documents have neither kind of stream: then nothing moves.
  bool any = false;
  const std::vector<stream_kind> kinds = stream_kinds(table, &any);
  if (!any) return false;

  expansion x;
  obj_list out;
  const std::vector<object_stream_dims> dims = reserve_for_members(table, kinds, out);
  std::size_t next_dims = 0;
  out.text_total = table.text_total;  // the texts that move keep their charge
  out.text_budget = table.text_budget;
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    obj_entry &e = table.entries[i];
    if (kinds[i] == stream_kind::xref) e.is_xref_stream = 1;  // left out when definitions are chosen
    if (kinds[i] != stream_kind::objstm || !expand_one(e, dims[next_dims++], x, out))
      obj_list_push(out, std::move(e));
  }
  table = std::move(out);
  return true;
}

}  // namespace quire
