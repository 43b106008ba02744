#include "write/hint_stream.h"

#include <algorithm>
#include <new>

#include "codec/deflate.h"
#include "core/byte_buf.h"
#include "core/error.h"
#include "write/encrypt_output.h"

namespace quire {

namespace {

// Bytes the hint bits start with; the writer doubles it when needed.
constexpr std::uint64_t hint_first_block = 4096;

// 'offset_after_hints()' - bytes of the objects that stand between the hint
// stream and entry i, in file order.
std::uint64_t offset_after_hints(const output_plan &plan, std::size_t i) {
  return bytes_of(plan.range(plan.hint_at + 1, std::max(i, plan.hint_at + 1)));
}

// Least and greatest of a non-empty range of unsigned 32-bit values.
struct span_stats {
  std::uint32_t least = 0;
  std::uint32_t greatest = 0;
};

template <class T>
span_stats least_greatest(const std::vector<T> &v) {
  span_stats s;
  if (v.empty()) return s;
  auto [lo, hi] = std::minmax_element(v.begin(), v.end());
  s.least = static_cast<std::uint32_t>(*lo);
  s.greatest = static_cast<std::uint32_t>(*hi);
  return s;
}

// 'list_shared_ids()' - the shared-object identifiers each later page uses.
//
// The objects of the first page's part that stand in the file get the
// identifiers 0, 1, ... in file order, then those of the shared objects F,
// F + 1, ...; an object in an object stream has its stream's identifier.
// One pass over the object table pushes each object's identifier into the
// list of every later page that uses it; each page then lists its
// identifiers once each in rising order, which is file order, so that the
// tables do not depend on the order in which the input held its objects (a
// file linearized again gets the same tables).
void list_shared_ids(const run_state &run, const output_plan &plan, hint_tables &h) {
  // Identifier of each old object number; the first page's part comes first,
  // so an object found there is never taken from the shared objects.
  std::vector<std::int32_t> id_of(plan.new_num.size(), -1);
  std::int32_t next = 0;
  auto assign = [&](std::span<const plan_entry> part) {
    std::int32_t stream_id = -1;
    for (const plan_entry &e : part) {
      std::int32_t id;
      if (e.compressed()) {
        id = stream_id;
      } else {
        id = next++;
        if (e.kind == entry_kind::object_stream) stream_id = id;
      }
      if (e.kind != entry_kind::input_object || e.old_num < 0 ||
          e.old_num >= static_cast<std::int64_t>(id_of.size()) || id < 0)
        continue;
      auto &slot = id_of[static_cast<std::size_t>(e.old_num)];
      if (slot < 0) slot = id;
    }
  };
  assign(plan.page_part(0));
  assign(plan.shared_part());

  // Two passes over the uses: how many each page gets, then the
  // identifiers, into lists of that size.
  const std::int32_t pages = run.page_count;
  for (int pass = 0; pass < 2; ++pass) {
    for (const obj_entry &e : run.table.entries) {
      if (e.used_by.empty()) continue;
      if (e.num < 0 || e.num >= static_cast<std::int64_t>(id_of.size())) continue;
      std::int32_t id = id_of[static_cast<std::size_t>(e.num)];
      if (id < 0) continue;  // the page's own objects and other objects
      for (std::int32_t p : e.used_by) {
        if (p < 1 || p >= pages) continue;  // the first page lists nothing
        if (pass == 0)
          ++h.page_shared_count[static_cast<std::size_t>(p)];
        else
          pg_push(h.page_shared_ids[static_cast<std::size_t>(p)], id);
      }
    }
    if (pass == 0)
      for (std::size_t p = 0; p < h.page_shared_ids.size(); ++p)
        h.page_shared_ids[p].vals.reserve(static_cast<std::size_t>(h.page_shared_count[p]));
  }
  for (std::size_t p = 0; p < h.page_shared_ids.size(); ++p) {
    std::vector<std::int64_t> &ids = h.page_shared_ids[p].vals;
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    h.page_shared_count[p] = static_cast<std::int32_t>(ids.size());
  }
}

// 'first_in_file()' - the first entry of a run that stands in the file.
const plan_entry &first_in_file(std::span<const plan_entry> part) {
  for (const plan_entry &e : part)
    if (!e.compressed()) return e;
  return part.front();
}

}  // namespace

int bitlen(std::uint32_t d) {
  int n = 0;
  while (d) {
    d >>= 1;
    ++n;
  }
  return n;
}

hint_tables build_hint_tables(const run_state &run, const output_plan &plan, std::int64_t h0) {
  hint_tables h;
  const auto pages = static_cast<std::size_t>(run.page_count);
  h.page_obj_count.assign(pages, 0);
  h.page_length.assign(pages, 0);
  h.page_shared_count.assign(pages, 0);
  h.page_shared_ids.assign(pages, page_group{});

  // Objects and bytes of each page's part (the page object included; an
  // object stream counts as one object, what it holds not at all).
  for (std::size_t p = 0; p < pages; ++p) {
    const auto part = plan.page_part(static_cast<std::int32_t>(p));
    h.page_obj_count[p] = static_cast<std::int32_t>(in_file_count(part));
    std::uint32_t sum = 0;
    for (const plan_entry &e : part) sum += static_cast<std::uint32_t>(entry_size(e));
    h.page_length[p] = sum;
  }
  span_stats count = least_greatest(h.page_obj_count);
  span_stats length = least_greatest(h.page_length);
  const int w_obj = bitlen(count.greatest - count.least);
  const int w_len = bitlen(length.greatest - length.least);

  // The shared-object entries: the first page's objects, then the shared
  // ones (those that stand in the file).
  const auto first_part = plan.page_part(0);
  const auto shared_part = plan.shared_part();
  std::vector<std::uint32_t> entry_len;
  entry_len.reserve(first_part.size() + shared_part.size());
  for (const plan_entry &e : first_part)
    if (!e.compressed()) entry_len.push_back(static_cast<std::uint32_t>(entry_size(e)));
  const auto f = static_cast<std::uint32_t>(entry_len.size());
  for (const plan_entry &e : shared_part)
    if (!e.compressed()) entry_len.push_back(static_cast<std::uint32_t>(entry_size(e)));
  const auto t = static_cast<std::uint32_t>(entry_len.size());
  span_stats shared = least_greatest(entry_len);
  const int w_shared = bitlen(shared.greatest - shared.least);

  list_shared_ids(run, plan, h);
  const int w_refs = bitlen(least_greatest(h.page_shared_count).greatest);
  // The width of an identifier is the bit length of the number of entries.
  const int w_id = bitlen(t);

  bit_writer &w = h.hint_bits;
  bit_init(w, hint_first_block);
  const auto h0_32 = static_cast<std::uint32_t>(h0);
  h.h0 = h0;
  // The next 32 bits, at a whole byte, hold an offset from h0.
  auto offset_field = [&h, &w] { h.offset_fields[h.offset_field_count++] = w.len; };

  // Page offset hint table header (ISO 32000-1 Table F.3). Content streams
  // are described as filling their whole page: offset 0, the page's length.
  bit_write(w, count.least, 32);   // 1: least number of objects in a page
  offset_field();
  bit_write(w, h0_32, 32);         // 2: first page's page object, hint stream disregarded
  bit_write(w, static_cast<std::uint32_t>(w_obj), 16);  // 3
  bit_write(w, length.least, 32);  // 4: least page length
  bit_write(w, static_cast<std::uint32_t>(w_len), 16);  // 5
  bit_write(w, 0, 32);             // 6: least content stream offset
  bit_write(w, 0, 16);             // 7
  bit_write(w, length.least, 32);  // 8: least content stream length
  bit_write(w, static_cast<std::uint32_t>(w_len), 16);  // 9
  bit_write(w, static_cast<std::uint32_t>(w_refs), 16);  // 10
  bit_write(w, static_cast<std::uint32_t>(w_id), 16);    // 11
  bit_write(w, 0, 16);             // 12: no fractional position numerators
  bit_write(w, 4, 16);             // 13: their denominator

  // Per-page entries (Table F.4): each item for every page, then aligned.
  for (std::size_t p = 0; p < pages; ++p)
    bit_write(w, static_cast<std::uint32_t>(h.page_obj_count[p]) - count.least, w_obj);
  bit_flush(w);
  for (std::size_t p = 0; p < pages; ++p) bit_write(w, h.page_length[p] - length.least, w_len);
  bit_flush(w);
  for (std::size_t p = 0; p < pages; ++p)
    bit_write(w, static_cast<std::uint32_t>(h.page_shared_count[p]), w_refs);
  bit_flush(w);
  for (std::size_t p = 0; p < pages; ++p)
    for (std::int64_t id : h.page_shared_ids[p].vals)
      bit_write(w, static_cast<std::uint32_t>(id), w_id);
  bit_flush(w);
  // Items 5 (numerators) and 6 (content stream offsets) take no bits.
  for (std::size_t p = 0; p < pages; ++p) bit_write(w, h.page_length[p] - length.least, w_len);
  bit_flush(w);

  h.shared_offset = w.len;

  // Shared object hint table header (Table F.5). The first shared object
  // stands after the first page's and the later pages' objects. Without
  // shared objects the header still names the object where they would begin,
  // the first after the last page's part: a reader that finds 0 in these two
  // fields takes the hint tables as unusable and fetches whole files.
  const auto after_pages = plan.range(plan.page_begin.back(), plan.entries.size());
  std::uint32_t first_shared_num = 0;
  std::uint32_t first_shared_pos = 0;
  if (!after_pages.empty()) {
    first_shared_num = static_cast<std::uint32_t>(first_in_file(after_pages).num);
    first_shared_pos = h0_32 + static_cast<std::uint32_t>(offset_after_hints(plan, plan.page_begin.back()));
  }
  bit_write(w, first_shared_num, 32);  // 1
  if (!after_pages.empty()) offset_field();
  bit_write(w, first_shared_pos, 32);  // 2
  bit_write(w, f, 32);                 // 3: entries for the first page
  bit_write(w, t, 32);                 // 4: all entries
  bit_write(w, 0, 16);                 // 5: every group holds one object
  bit_write(w, shared.least, 32);      // 6: least group length
  bit_write(w, static_cast<std::uint32_t>(w_shared), 16);  // 7

  // Shared object entries (Table F.6): lengths, then the signature flags (all
  // 0, so no signatures follow); objects per group minus one takes no bits.
  for (std::uint32_t len : entry_len) bit_write(w, len - shared.least, w_shared);
  bit_flush(w);
  for (std::uint32_t i = 0; i < t; ++i) bit_write(w, 0, 1);
  bit_flush(w);

  // Outline hint table: a generic hint table (F.3.4) describing the outline
  // hierarchy as one group of consecutive objects.
  if (plan.has_outlines()) {
    h.outline_offset = w.len;
    const auto outlines = plan.outline_part();
    const auto first_num = static_cast<std::uint32_t>(first_in_file(outlines).num);
    const std::uint32_t first_pos =
        h0_32 + static_cast<std::uint32_t>(offset_after_hints(plan, plan.outline_begin));
    const auto group_len = static_cast<std::uint32_t>(bytes_of(outlines));
    bit_write(w, first_num, 32);                                    // 1: first object's number
    offset_field();
    bit_write(w, first_pos, 32);                                    // 2: its location
    bit_write(w, static_cast<std::uint32_t>(in_file_count(outlines)), 32);  // 3: number of objects
    bit_write(w, group_len, 32);                                    // 4: length of the group
  }
  return h;
}

void place_hint_tables(hint_tables &h, std::int64_t h0) {
  const auto shift = static_cast<std::uint32_t>(h0) - static_cast<std::uint32_t>(h.h0);
  unsigned char *b = h.hint_bits.data.get();
  for (int i = 0; i < h.offset_field_count; ++i) {
    unsigned char *f = b + h.offset_fields[i];
    std::uint32_t v = std::uint32_t{f[0]} << 24 | std::uint32_t{f[1]} << 16 | std::uint32_t{f[2]} << 8 | f[3];
    v += shift;
    f[0] = static_cast<unsigned char>(v >> 24);
    f[1] = static_cast<unsigned char>(v >> 16);
    f[2] = static_cast<unsigned char>(v >> 8);
    f[3] = static_cast<unsigned char>(v);
  }
  h.h0 = h0;
}

bool build_hint_stream(const run_state &run, output_plan &plan, std::int64_t h0, hint_tables *built) {
  hint_tables h;
  if (built && built->hint_bits.data) {
    h = std::move(*built);
    place_hint_tables(h, h0);
  } else {
    h = build_hint_tables(run, plan, h0);
  }

  std::uint64_t packed_len = 0;
  deflate_state *state = nullptr;
  try {
    state = &plan.compressor_state();
  } catch (const std::bad_alloc &) {
  }
  heap_block<unsigned char> compressed;
  if (state) compressed = deflate_zlib(h.hint_bits.data.get(), h.hint_bits.len, &packed_len, *state);
  if (!compressed) {
    set_error(error_kind::hint_stream_compression);
    return false;
  }
  h.hint_bits = bit_writer{};

  // The stream object, sized to fit: header, compressed (and for an
  // encrypted input, encrypted) data, trailer lines.
  plan_entry &entry = plan.entries.at(plan.hint_at);
  const std::int32_t num = entry.num;
  encrypt_hint_data(run, plan, num, compressed, packed_len);
  byte_buf text;
  buf_init_exact(text, packed_len + 160);
  if (plan.has_outlines())
    buf_printf(text, "%d 0 obj\n<< /Filter /FlateDecode /S %llu /O %llu /Length %llu >>\nstream\n",
               num, static_cast<unsigned long long>(h.shared_offset),
               static_cast<unsigned long long>(h.outline_offset),
               static_cast<unsigned long long>(packed_len));
  else
    buf_printf(text, "%d 0 obj\n<< /Filter /FlateDecode /S %llu /Length %llu >>\nstream\n", num,
               static_cast<unsigned long long>(h.shared_offset),
               static_cast<unsigned long long>(packed_len));
  buf_bytes(text, compressed.get(), packed_len);
  buf_str(text, "\nendstream\nendobj\n");
  entry.rec = out_rec{};
  entry.rec.own_text(std::move(text));
  return true;
}

}  // namespace quire
