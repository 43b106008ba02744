/*
 * Replaces the data of unfiltered input streams with a zlib-packed form where that is shorter. One
 * serial pass gathers the entries that hold data, then run_jobs calls compress_one on each, which
 * checks the dictionary, packs the data and rebuilds the text. A job changes only its own entry,
 * and the list holds each index once, so jobs never share an entry.
 */
#include "write/stream_compression.h"

#include <cstring>
#include <new>
#include <vector>

#include "lex/dict_entries.h"
#include "lex/dict_text.h"
#include "write/parallel_jobs.h"
#include "write/rewrite_references.h"

namespace quire {

namespace {

// Where the dictionary of a stream object's text stands: after the header
// line "N 0 obj\n", up to the line "stream\n".
struct dict_span {
  const unsigned char *at = nullptr;
  std::int64_t len = 0;
};

dict_span stream_dict(const out_rec &rec) {
  const std::string_view t = rec.text_view();
  const std::size_t head = t.find('\n');
  constexpr std::string_view stream_line = "stream\n";
  // Shorter text gives an empty span, whose null at makes candidate refuse the entry. For "7 0
  // obj\n<<>>\nstream\n", head is 7 and the span is the 5 bytes "<<>>\n".
  if (head == std::string_view::npos || t.size() < head + 1 + stream_line.size()) return {};
  return {reinterpret_cast<const unsigned char *>(t.data()) + head + 1,
          static_cast<std::int64_t>(t.size() - head - 1 - stream_line.size())};
}

// 'candidate()' - whether the stream entry e is one to compress.
bool candidate(const plan_entry &e, std::vector<dict_entry> &entries) {
  if (e.kind != entry_kind::input_object || !e.source || !e.rec.data || e.rec.data_len == 0 || e.compressed())
    return false;
  const dict_span d = stream_dict(e.rec);
  if (!d.at || !split_dict_entries(d.at, d.len, entries)) return false;
  // compress_one copies every entry but /Length and adds its own /Filter, so a dictionary that
  // already had one would end up with two.
  for (const dict_entry &x : entries)
    if (key_is(d.at, x, "/Filter") || key_is(d.at, x, "/DecodeParms") || key_is(d.at, x, "/F")) return false;
  return !has_type(d.at, d.len, "Metadata") && !has_type(d.at, d.len, "XRef") && !has_type(d.at, d.len, "ObjStm");
}

// 'compress_one()' - the entry's data compressed, and its text with the new
// dictionary, when the data gets smaller.
void compress_one(plan_entry &e, deflate_state &state) {
  std::vector<dict_entry> entries;
  if (!candidate(e, entries)) return;
  std::uint64_t packed_len = 0;
  heap_block<unsigned char> packed = deflate_zlib(e.rec.data, e.rec.data_len, &packed_len, state);
  if (!packed) throw std::bad_alloc();
  // Nothing in the entry has changed yet, so data that packs to an equal or larger size keeps its
  // old text and bytes.
  if (packed_len >= e.rec.data_len) return;
  heap_resize(packed, packed_len);

  const dict_span d = stream_dict(e.rec);
  byte_buf text;
  buf_init_exact(text, e.rec.text_len + 64);
  append_decimal(text, e.num);
  buf_str(text, " 0 obj\n<<");
  for (const dict_entry &x : entries) {
    if (key_is(d.at, x, "/Length")) continue;
    buf_byte(text, ' ');
    buf_bytes(text, d.at + x.key_pos, static_cast<std::uint64_t>(x.key_len));
    buf_byte(text, ' ');
    buf_bytes(text, d.at + x.value_pos, static_cast<std::uint64_t>(x.value_len));
  }
  buf_str(text, " /Length ");
  append_decimal(text, static_cast<std::int64_t>(packed_len));
  buf_str(text, " /Filter /FlateDecode >>\nstream\n");
  // Must come after the copying loop, since d.at points into the text replaced here.
  e.rec.own_text(std::move(text));
  e.rec.own_data(std::move(packed), packed_len);
  e.rec.tail = "\nendstream\nendobj\n";
}

}  // namespace

void compress_unfiltered_streams(const run_state &run, output_plan &plan) {
  if (!run.options.compress_streams) return;
  std::vector<std::size_t> streams;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &e = plan.entries[i];
    // A cheap first choice that reads no dictionary; bytes may therefore count streams that
    // candidate later turns down.
    if (e.kind != entry_kind::input_object || !e.rec.data || e.rec.data_len == 0) continue;
    streams.push_back(i);
    bytes += e.rec.data_len;
  }
  run_jobs(
      streams.size(), bytes, [&](std::size_t j, deflate_state &state) { compress_one(plan.entries[streams[j]], state); },
      streams.empty() ? nullptr : &plan.compressor_state());
}

}  // namespace quire
