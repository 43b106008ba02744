#include "write/object_streams.h"

#include <new>
#include <string>

#include "write/parallel_jobs.h"
#include "write/rewrite_references.h"

namespace quire {

namespace {

constexpr std::string_view stream_tail = "\nendstream\nendobj\n";

constexpr bool is_trailing_ws(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\0'; }

// 'pack_one()' - the object stream at entries[s]: the index "n1 o1 n2 o2 ..."
// and LF, then each member's body and LF; compressed.
void pack_one(output_plan &plan, std::size_t s, deflate_state &state) {
  plan_entry &stream = plan.entries[s];
  const auto n = static_cast<std::size_t>(stream.members);
  std::string index;
  index.reserve(n * 12);
  std::uint64_t offset = 0;  // also the member bytes so far
  for (std::size_t k = 0; k < n; ++k) {
    const plan_entry &m = plan.entries[s + 1 + k];
    const std::string_view body = object_body(m.rec, m.num);
    if (k) index += ' ';
    index += std::to_string(m.num);
    index += ' ';
    index += std::to_string(offset);
    offset += body.size() + 1;
  }
  index += '\n';

  byte_buf data;
  buf_init_exact(data, index.size() + offset);
  buf_str(data, index);
  for (std::size_t k = 0; k < n; ++k) {
    plan_entry &m = plan.entries[s + 1 + k];
    buf_str(data, object_body(m.rec, m.num));
    buf_byte(data, '\n');
  }
  for (std::size_t k = 0; k < n; ++k) plan.entries[s + 1 + k].rec = out_rec{};

  std::uint64_t packed_len = 0;
  heap_block<unsigned char> packed = deflate_zlib(data.data.get(), data.len, &packed_len, state, match_effort::quick);
  if (!packed) throw std::bad_alloc();
  data = byte_buf{};
  heap_resize(packed, packed_len ? packed_len : 1);

  out_rec &rec = stream.rec;
  rec.text = byte_buf{};
  buf_init_exact(rec.text, 96 + 4 * 20);
  append_decimal(rec.text, stream.num);
  buf_str(rec.text, " 0 obj\n<</Type/ObjStm/N ");
  append_decimal(rec.text, static_cast<std::int64_t>(n));
  buf_str(rec.text, "/First ");
  append_decimal(rec.text, static_cast<std::int64_t>(index.size()));
  buf_str(rec.text, "/Filter/FlateDecode/Length ");
  append_decimal(rec.text, static_cast<std::int64_t>(packed_len));
  buf_str(rec.text, ">>\nstream\n");
  rec.own_data(std::move(packed), packed_len);
  rec.tail = stream_tail;
}

}  // namespace

std::string_view object_body(const out_rec &rec, std::int32_t num) {
  std::string_view t = rec.text.view();
  const std::size_t head = static_cast<std::size_t>(decimal_length(num)) + sizeof " 0 obj\n" - 1;
  constexpr std::string_view end = "endobj\n";
  if (t.size() < head + end.size()) return {};
  t = t.substr(head, t.size() - head - end.size());
  while (!t.empty() && is_trailing_ws(t.back())) t.remove_suffix(1);
  return t;
}

void build_object_streams(output_plan &plan) {
  std::vector<std::size_t> streams;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &e = plan.entries[i];
    if (e.kind != entry_kind::object_stream) continue;
    streams.push_back(i);
    for (std::int32_t k = 1; k <= e.members; ++k) bytes += plan.entries[i + static_cast<std::size_t>(k)].rec.text.len;
  }
  run_jobs(streams.size(), bytes, [&](std::size_t j, deflate_state &state) { pack_one(plan, streams[j], state); });
}

}  // namespace quire
