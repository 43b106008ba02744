/*
 * Packs object texts that are already built and numbered into compressed object streams, one job
 * for each stream. The stream entries are gathered first; each job then joins an index and the
 * bodies in one block, deflates it and leaves the result in the stream entry's own record. Members
 * are found by position alone: they stand directly behind their stream in the plan's entries.
 */
#include "write/object_streams.h"

#include <charconv>
#include <cstring>
#include <new>
#include <span>

#include "write/parallel_jobs.h"
#include "write/rewrite_references.h"

namespace quire {

namespace {

constexpr std::string_view stream_tail = "\nendstream\nendobj\n";

// 'pack_one()' - the object stream at entries[s]: the index "n1 o1 n2 o2 ..."
// and LF, then each member's body and LF (as build_object_texts left them,
// one after another); compressed.
void pack_one(output_plan &plan, std::size_t s, deflate_state &state) {
  plan_entry &stream = plan.entries[s];
  const auto n = static_cast<std::size_t>(stream.members);
  const std::span<const plan_entry> members(plan.entries.data() + s + 1, n);

  // The index: at most ten digits of number and twenty of offset a member.
  std::uint64_t bytes = 0;
  for (const plan_entry &m : members) bytes += m.rec.text_len + 1;
  byte_buf data;
  // Each member's 32 bytes are its two numbers and two separators; the 1 is the LF that ends the
  // index.
  buf_init_exact(data, 32 * n + 1 + bytes);
  char *p = reinterpret_cast<char *>(data.data.get());
  char *const index_start = p;
  std::uint64_t offset = 0;
  for (const plan_entry &m : members) {
    if (p != index_start) *p++ = ' ';
    p = std::to_chars(p, p + 10, m.num).ptr;
    *p++ = ' ';
    p = std::to_chars(p, p + 20, offset).ptr;
    // Offsets count from the first body, not from the index: bodies of 5 and 7 bytes numbered 12
    // and 13 give "12 0 13 6", and first is 10 with the LF.
    offset += m.rec.text_len + 1;
  }
  *p++ = '\n';
  const auto first = static_cast<std::uint64_t>(p - index_start);
  for (const plan_entry &m : members) {
    std::memcpy(p, m.rec.text, m.rec.text_len);
    p[m.rec.text_len] = '\n';
    p += m.rec.text_len + 1;
  }
  // The bytes were written through p, past the buffer's own count, so the length is set by hand.
  data.len = first + bytes;

  std::uint64_t packed_len = 0;
  heap_block<unsigned char> packed = deflate_zlib(data.data.get(), data.len, &packed_len, state, match_effort::quick);
  if (!packed) throw std::bad_alloc();
  data = byte_buf{};
  // Keeps at least one byte, so the block is never resized to zero.
  heap_resize(packed, packed_len ? packed_len : 1);

  byte_buf text;
  buf_init_exact(text, 96 + 4 * 20);
  append_decimal(text, stream.num);
  buf_str(text, " 0 obj\n<</Type/ObjStm/N ");
  append_decimal(text, static_cast<std::int64_t>(n));
  buf_str(text, "/First ");
  append_decimal(text, static_cast<std::int64_t>(first));
  buf_str(text, "/Filter/FlateDecode/Length ");
  append_decimal(text, static_cast<std::int64_t>(packed_len));
  buf_str(text, ">>\nstream\n");
  out_rec &rec = stream.rec;
  rec = out_rec{};
  rec.own_text(std::move(text));
  rec.own_data(std::move(packed), packed_len);
  rec.tail = stream_tail;
}

}  // namespace

void build_object_streams(output_plan &plan) {
  std::vector<std::size_t> streams;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &e = plan.entries[i];
    if (e.kind != entry_kind::object_stream) continue;
    streams.push_back(i);
    for (std::int32_t k = 1; k <= e.members; ++k) bytes += plan.entries[i + static_cast<std::size_t>(k)].rec.text_len;
  }
  // Jobs share the plan without locks: each writes only its own stream's record and just reads the
  // members.
  run_jobs(
      streams.size(), bytes, [&](std::size_t j, deflate_state &state) { pack_one(plan, streams[j], state); },
      streams.empty() ? nullptr : &plan.compressor_state());
}

}  // namespace quire
