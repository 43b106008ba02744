#include "write/file_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "codec/deflate.h"
#include "core/error.h"
#include "lex/char_class.h"
#include "write/hint_stream.h"
#include "write/rewrite_references.h"
#include "write/encrypt_output.h"
#include "write/trailer_entries.h"

namespace quire {

namespace {

// Every cross-reference entry is 20 bytes: ten digits of offset, a blank,
// five digits of generation, a blank, "n" or "f", a blank and LF.
constexpr std::int64_t xref_entry_size = 20;

// The "%%EOF" line after the first-page trailer.
constexpr const char eof_line[] = "%%EOF\n";
constexpr std::int64_t eof_line_size = 6;

void buf_num(byte_buf &b, std::int64_t v) { buf_printf(b, "%lld", static_cast<long long>(v)); }

// 'append_xref_entry()' - one in-use entry for an object at offset off, or
// the free entry when off is 0 (a number that carries no object).
void append_xref_entry(byte_buf &b, std::int64_t off) {
  if (off <= 0) {
    buf_str(b, "0000000000 65535 f \n");
    return;
  }
  char e[xref_entry_size];
  std::memcpy(e, "0000000000 00000 n \n", xref_entry_size);
  for (int i = 9; i >= 0 && off > 0; --i, off /= 10) e[i] = static_cast<char>('0' + off % 10);
  buf_bytes(b, e, xref_entry_size);
}

// The first-page section's header line: its first number and its count.
std::string first_header_line(const output_plan &plan) {
  const std::int64_t entries = plan.total_size - plan.lin_num;
  return "xref\n" + std::to_string(plan.lin_num) + " " + std::to_string(entries) + "\n";
}

// Rows of a cross-reference stream: type (one byte), field 2, field 3.
constexpr std::uint8_t row_free = 0, row_offset = 1, row_compressed = 2;

// 'byte_width()' - bytes that hold v (at least 1).
int byte_width(std::uint64_t v) {
  int n = 1;
  while (n < 8 && (v >> (8 * n)) != 0) ++n;
  return n;
}

// 'put_field()' - v as w bytes, most significant first.
void put_field(unsigned char *at, std::uint64_t v, int w) {
  for (int i = w - 1; i >= 0; --i, v >>= 8) at[i] = static_cast<unsigned char>(v & 0xff);
}

// One row of a cross-reference stream for new number n.
struct xref_row {
  std::uint8_t type = row_free;
  std::uint64_t f2 = 0, f3 = 0;
};

xref_row row_of(const output_plan &plan, const file_layout &lay, std::int32_t n) {
  const plan_entry *e = plan.at(n);
  if (!e) return {};
  if (e->compressed()) {
    const plan_entry &s = plan.entries[static_cast<std::size_t>(e->container)];
    return {row_compressed, static_cast<std::uint64_t>(s.num), static_cast<std::uint64_t>(e->index_in_stream)};
  }
  const std::int64_t off = lay.obj_offset[static_cast<std::size_t>(n)];
  if (off <= 0) return {};
  return {row_offset, static_cast<std::uint64_t>(off), 0};
}

// The widths that fields 2 and 3 need for the numbers [first, end): the
// numbers of the object streams and the indexes in them; offsets are the
// caller's to add.
struct stream_widths {
  std::uint64_t largest_stream = 0;
  std::int64_t largest_index = -1;  // -1: no compressed object
};

stream_widths widths_of(const output_plan &plan, std::int32_t first, std::int32_t end) {
  stream_widths w;
  for (std::int32_t n = first; n < end; ++n) {
    const plan_entry *e = plan.at(n);
    if (!e || !e->compressed()) continue;
    const plan_entry &s = plan.entries[static_cast<std::size_t>(e->container)];
    w.largest_stream = std::max<std::uint64_t>(w.largest_stream, static_cast<std::uint64_t>(s.num));
    w.largest_index = std::max<std::int64_t>(w.largest_index, e->index_in_stream);
  }
  return w;
}

// 'append_xref_dict_common()' - the entries both cross-reference streams
// share: /Type, /Size, /W, /Root, /Info and /ID.
void append_xref_dict_common(byte_buf &b, const output_plan &plan, const file_layout &lay, std::int32_t size,
                             int w2, int w3) {
  buf_str(b, " 0 obj\n<< /Type /XRef /Size ");
  append_decimal(b, size);
  buf_str(b, " /W [ 1 ");
  append_decimal(b, w2);
  buf_byte(b, ' ');
  append_decimal(b, w3);
  buf_str(b, " ] /Root ");
  append_decimal(b, plan.catalog_num);
  buf_str(b, " 0 R");
  buf_str(b, lay.info);
  buf_byte(b, ' ');
  buf_str(b, lay.id);
}

// What follows the data of each cross-reference stream: the main one's
// startxref names the first-page stream.
constexpr std::string_view first_xref_tail = "\nendstream\nendobj\nstartxref\n0\n%%EOF\n";
constexpr std::string_view main_xref_tail = "\nendstream\nendobj\nstartxref\n271\n%%EOF\n";
static_assert(first_xref_pos == 271);

// 'compressed_bound()' - the most bytes deflate_zlib makes of n bytes: a
// match of three or more bytes takes at most 48 bits and a literal at most
// 15, each block's header at most 320 bytes, the zlib frame 6.
std::uint64_t compressed_bound(std::uint64_t n) { return 2 * n + 320 * (n / 65536 + 1) + 6; }

// 'plan_first_xref_stream()' - the first-page cross-reference stream's
// text with its rows zero, sized for every offset it can hold.
void plan_first_xref_stream(const run_state &run, output_plan &plan, file_layout &lay) {
  const std::int32_t rows = plan.total_size - plan.lin_num;
  const stream_widths sw = widths_of(plan, plan.lin_num, plan.total_size);
  lay.first_w3 = sw.largest_index < 0 ? 0 : byte_width(static_cast<std::uint64_t>(sw.largest_index));

  // Bounds of what follows: the first page's part ends at E, the file at L.
  const std::size_t first_page_end = plan.page_begin.size() > 1 ? plan.page_begin[1] : plan.entries.size();
  lay.hints = build_hint_tables(run, plan, 0);
  const std::uint64_t hint_raw = lay.hints.hint_bits.len;
  const std::uint64_t hint_bound = compressed_bound(hint_raw) + 256;
  const std::uint64_t dict_bound = 512 + lay.info.size() + lay.id.size();
  std::uint64_t e_bound = static_cast<std::uint64_t>(first_xref_pos) + dict_bound +
                          static_cast<std::uint64_t>(rows) * (1 + 8 + 8) + first_xref_tail.size() + hint_bound;
  for (std::size_t i = 2; i < first_page_end; ++i)
    if (i != plan.hint_at) e_bound += entry_size(plan.entries[i]);
  std::uint64_t l_bound = e_bound + bytes_of(plan.range(first_page_end, plan.entries.size())) +
                          compressed_bound(static_cast<std::uint64_t>(plan.lin_num) * (1 + 1 + 8 + 8)) +
                          dict_bound + main_xref_tail.size();
  lay.first_w2 = std::max(byte_width(e_bound), byte_width(sw.largest_stream));
  lay.prev_digits = std::max(10, static_cast<int>(decimal_length(static_cast<std::int64_t>(l_bound))));

  const std::uint64_t row_size = static_cast<std::uint64_t>(1 + lay.first_w2 + lay.first_w3);
  const std::uint64_t data_len = row_size * static_cast<std::uint64_t>(rows);
  byte_buf text;
  buf_init_exact(text, dict_bound + data_len + 64);
  append_decimal(text, plan.entries[1].num);
  append_xref_dict_common(text, plan, lay, plan.total_size, lay.first_w2, lay.first_w3);
  buf_str(text, " /Index [ ");
  append_decimal(text, plan.lin_num);
  buf_byte(text, ' ');
  append_decimal(text, rows);
  buf_str(text, " ] /Prev ");
  lay.prev_at = text.len;
  for (int i = 0; i < lay.prev_digits; ++i) buf_byte(text, '0');
  buf_str(text, " /Length ");
  append_decimal(text, static_cast<std::int64_t>(data_len));
  buf_str(text, " >>\nstream\n");
  lay.first_rows_at = text.len;
  // The rows, zero until fill_first_xref_stream writes them.
  if (text.len + data_len + 1 > text.cap) buf_grow(text, text.len + data_len + 1);
  std::memset(text.data.get() + text.len, 0, data_len + 1);
  text.len += data_len;
  out_rec &rec = plan.entries[1].rec;
  rec = out_rec{};
  rec.own_text(std::move(text));
  rec.tail = first_xref_tail;
}

// 'fill_first_xref_stream()' - the rows and /Prev of the first-page
// cross-reference stream, once every offset is known. False when an offset
// does not fit the planned widths (the bounds rule it out).
bool fill_first_xref_stream(output_plan &plan, file_layout &lay) {
  out_rec &rec = plan.entries[1].rec;
  unsigned char *t = rec.owned_text.data.get();
  const std::string prev = std::to_string(lay.x);
  if (static_cast<int>(prev.size()) > lay.prev_digits) return false;
  std::memcpy(t + lay.prev_at + (static_cast<std::size_t>(lay.prev_digits) - prev.size()), prev.data(), prev.size());
  const int w2 = lay.first_w2, w3 = lay.first_w3;
  unsigned char *row = t + lay.first_rows_at;
  for (std::int32_t n = plan.lin_num; n < plan.total_size; ++n, row += 1 + w2 + w3) {
    const xref_row r = row_of(plan, lay, n);
    if (w2 < 8 && (r.f2 >> (8 * w2)) != 0) return false;
    row[0] = r.type;
    put_field(row + 1, r.f2, w2);
    if (w3) put_field(row + 1 + w2, r.f3, w3);
  }
  return true;
}

// 'build_main_xref_stream()' - the main cross-reference stream at X, for
// the numbers 0 to lin_num - 1 (its own included), its rows PNG-up
// predicted and compressed.
void build_main_xref_stream(output_plan &plan, file_layout &lay) {
  plan_entry &entry = plan.entries.back();
  const std::int32_t rows = plan.lin_num;
  const stream_widths sw = widths_of(plan, 1, rows);
  const int w2 = std::max(byte_width(static_cast<std::uint64_t>(lay.x)), byte_width(sw.largest_stream));
  const int w3 = sw.largest_index < 0 ? 0 : byte_width(static_cast<std::uint64_t>(sw.largest_index));
  const int columns = 1 + w2 + w3;

  // Each row is a filter byte (2, up) and the row's bytes less those of the
  // row above.
  const auto row_len = static_cast<std::size_t>(columns) + 1;
  std::vector<unsigned char> data(row_len * static_cast<std::size_t>(rows));
  std::vector<unsigned char> prev(static_cast<std::size_t>(columns), 0), cur(static_cast<std::size_t>(columns));
  for (std::int32_t n = 0; n < rows; ++n) {
    const xref_row r = n == 0 ? xref_row{} : row_of(plan, lay, n);
    cur[0] = r.type;
    put_field(cur.data() + 1, r.f2, w2);
    if (w3) put_field(cur.data() + 1 + w2, r.f3, w3);
    unsigned char *out = data.data() + static_cast<std::size_t>(n) * row_len;
    out[0] = 2;
    for (int c = 0; c < columns; ++c) out[1 + c] = static_cast<unsigned char>(cur[static_cast<std::size_t>(c)] - prev[static_cast<std::size_t>(c)]);
    std::swap(prev, cur);
  }
  std::uint64_t packed_len = 0;
  heap_block<unsigned char> packed = deflate_zlib(data.data(), data.size(), &packed_len, plan.compressor_state());
  if (!packed) throw std::bad_alloc();

  byte_buf text;
  buf_init_exact(text, 512 + lay.info.size() + lay.id.size());
  append_decimal(text, entry.num);
  append_xref_dict_common(text, plan, lay, plan.lin_num, w2, w3);
  buf_str(text, " /Filter /FlateDecode /DecodeParms << /Columns ");
  append_decimal(text, columns);
  buf_str(text, " /Predictor 12 >> /Length ");
  append_decimal(text, static_cast<std::int64_t>(packed_len));
  buf_str(text, " >>\nstream\n");
  out_rec &rec = entry.rec;
  rec = out_rec{};
  rec.own_text(std::move(text));
  rec.own_data(std::move(packed), packed_len);
  rec.tail = main_xref_tail;
}

// 'write_lin_dict()' - the linearization dictionary, padded with blanks to
// 256 bytes: it ends with "endobj", blanks up to byte 254 and LF at byte 255.
void write_lin_dict(const run_state &run, output_plan &plan, const file_layout &lay) {
  char dict[288];
  const std::int32_t o = plan.entries[plan.page_begin[0]].num;
  int k = std::snprintf(dict, sizeof dict,
                        "%d 0 obj\n<< /Linearized 1 /L %lld /H [ %lld %llu ] /O %d /E %lld "
                        "/N %d /T %lld >>\nendobj",
                        plan.lin_num, static_cast<long long>(lay.l), static_cast<long long>(lay.h0),
                        static_cast<unsigned long long>(entry_size(plan.entries[plan.hint_at])), o,
                        static_cast<long long>(lay.e), run.page_count,
                        static_cast<long long>(lay.t));
  if (k < 0 || k > lin_dict_size - 1) k = 0;  // cannot happen: at most 196 bytes
  byte_buf text;
  buf_init_exact(text, lin_dict_size);
  buf_bytes(text, dict, static_cast<std::uint64_t>(k));
  for (int i = k; i < lin_dict_size - 1; ++i) buf_byte(text, ' ');
  buf_byte(text, '\n');
  plan.entries[0].rec = out_rec{};
  plan.entries[0].rec.own_text(std::move(text));
}

}  // namespace

std::array<unsigned char, 15> header_for(const unsigned char *input, std::int64_t len, bool object_streams) {
  std::array<unsigned char, 15> header = pdf_header;
  if (object_streams) header[header_version_at + 2] = '5';
  if (!input) return header;
  const std::int64_t end = std::min<std::int64_t>(len, 1024);
  for (std::int64_t i = 0; i + 8 <= end; ++i) {
    if (std::memcmp(input + i, "%PDF-", 5) != 0) continue;
    const unsigned char *v = input + i + 5;
    if (!is_digit(v[0]) || v[1] != '.' || !is_digit(v[2])) break;
    // Versions compare digit by digit: 1.5 to 1.7, 2.0 and later.
    if (std::memcmp(v, header.data() + header_version_at, 3) > 0)
      std::memcpy(header.data() + header_version_at, v, 3);
    break;
  }
  return header;
}

void append_first_trailer(byte_buf &b, const output_plan &plan, const file_layout &lay,
                          std::int64_t prev) {
  buf_str(b, "trailer << /Root ");
  buf_num(b, plan.catalog_num);
  buf_str(b, " 0 R");
  buf_str(b, lay.info);
  buf_str(b, " /Size ");
  buf_num(b, plan.total_size);
  buf_printf(b, " /Prev %010lld ", static_cast<long long>(prev));
  buf_str(b, lay.id);
  buf_str(b, " >>\nstartxref\n0\n");
}

void plan_layout(const run_state &run, output_plan &plan, file_layout &lay) {
  const trailer_keys keys = find_trailer_keys(run.input_buf.get(), run.input_len);
  lay.info = info_entry(run, plan, keys.info) + encrypt_trailer_entry(run, plan);
  lay.id = run.encryption.encrypted ? encrypted_file_id(run)
                                    : file_id_entry(run.input_buf.get(), run.input_len, keys.id);
  lay.header = header_for(run.input_buf.get(), run.input_len, plan.object_stream_layout);

  if (plan.object_stream_layout) {
    // The catalog follows the first-page cross-reference stream.
    plan_first_xref_stream(run, plan, lay);
    lay.e0 = first_xref_pos + static_cast<std::int64_t>(entry_size(plan.entries[1]));
    lay.h0 = first_xref_pos + static_cast<std::int64_t>(bytes_of(plan.range(1, plan.hint_at)));
    return;
  }

  // The catalog follows the header, the linearization dictionary, and the
  // first-page section with its trailer (written with a ten-digit /Prev) and
  // "%%EOF" line.
  byte_buf trailer;
  append_first_trailer(trailer, plan, lay, 0);
  const std::int64_t entries = plan.total_size - plan.lin_num;
  lay.e0 = first_xref_pos + static_cast<std::int64_t>(first_header_line(plan).size()) +
           xref_entry_size * entries + static_cast<std::int64_t>(trailer.len) + eof_line_size;
  // What stands between the linearization dictionary and the hint stream.
  lay.h0 = lay.e0 + static_cast<std::int64_t>(bytes_of(plan.range(1, plan.hint_at)));
}

bool finish_layout(const run_state &run, output_plan &plan, file_layout &lay) {
  // Offsets: every object where the one before it ends; the first-page
  // section stands right after the linearization dictionary. A number
  // without text keeps offset 0 and gets a free entry.
  const std::size_t first_page_end = plan.page_begin.size() > 1 ? plan.page_begin[1] : plan.entries.size();
  const bool streams = plan.object_stream_layout;
  // With object streams the main cross-reference stream, the last entry,
  // stands at X.
  const std::size_t objects_end = streams ? plan.entries.size() - 1 : plan.entries.size();
  lay.obj_offset.assign(static_cast<std::size_t>(plan.total_size), 0);
  std::int64_t pos = static_cast<std::int64_t>(lay.header.size());
  for (std::size_t i = 0; i < objects_end; ++i) {
    if (i == first_page_end) lay.e = pos;
    const plan_entry &entry = plan.entries[i];
    auto len = static_cast<std::int64_t>(
        entry.kind == entry_kind::linearization_dict ? lin_dict_size : entry_size(entry));
    if (len > 0) lay.obj_offset[static_cast<std::size_t>(entry.num)] = pos;
    pos += len;
    if (i == 0 && !streams) pos = lay.e0;
  }
  if (first_page_end >= objects_end) lay.e = pos;
  lay.x = pos;

  if (streams) {
    const std::int32_t main_num = plan.entries.back().num;
    lay.obj_offset[static_cast<std::size_t>(main_num)] = lay.x;
    lay.t = lay.x - 1;
    build_main_xref_stream(plan, lay);
    if (!fill_first_xref_stream(plan, lay)) {
      set_error(error_kind::output_too_large, run.input_path);
      return false;
    }
    lay.first_section = byte_buf{};
    lay.main_section = byte_buf{};
    lay.main_trailer = byte_buf{};
    lay.l = lay.x + static_cast<std::int64_t>(entry_size(plan.entries.back()));
    write_lin_dict(run, plan, lay);
    return true;
  }

  // Ten digits hold every offset of the cross-reference sections; beyond
  // that the planned first-page section would be too short.
  if (lay.x > max_layout_offset) {
    set_error(error_kind::output_too_large, run.input_path);
    return false;
  }

  // Main section: objects 0 to lin_num - 1. /T names the LF that ends its
  // header line.
  const std::string main_header = "xref\n0 " + std::to_string(plan.lin_num) + "\n";
  lay.t = lay.x + static_cast<std::int64_t>(main_header.size()) - 1;
  lay.main_section = byte_buf{};
  buf_init_exact(lay.main_section,
                 main_header.size() + static_cast<std::uint64_t>(xref_entry_size) *
                                          static_cast<std::uint64_t>(plan.lin_num));
  buf_str(lay.main_section, main_header);
  buf_str(lay.main_section, "0000000000 65535 f \n");
  for (std::int32_t n = 1; n < plan.lin_num; ++n)
    append_xref_entry(lay.main_section, lay.obj_offset[static_cast<std::size_t>(n)]);

  // Main trailer; its startxref names the first-page section.
  lay.main_trailer = byte_buf{};
  buf_str(lay.main_trailer, "trailer << /Size ");
  buf_num(lay.main_trailer, plan.lin_num);
  buf_str(lay.main_trailer, " /Root ");
  buf_num(lay.main_trailer, plan.catalog_num);
  buf_str(lay.main_trailer, " 0 R");
  buf_str(lay.main_trailer, lay.info);
  buf_str(lay.main_trailer, " ");
  buf_str(lay.main_trailer, lay.id);
  buf_str(lay.main_trailer, " >>\nstartxref\n");
  buf_num(lay.main_trailer, first_xref_pos);
  buf_str(lay.main_trailer, "\n");
  buf_str(lay.main_trailer, eof_line);

  lay.l = lay.x + static_cast<std::int64_t>(lay.main_section.len + lay.main_trailer.len);

  write_lin_dict(run, plan, lay);

  // First-page section: objects lin_num to total_size - 1, then the trailer
  // whose /Prev names the main section, then "%%EOF".
  const std::string first_header = first_header_line(plan);
  lay.first_section = byte_buf{};
  buf_init_exact(lay.first_section, static_cast<std::uint64_t>(lay.e0 - first_xref_pos));
  buf_str(lay.first_section, first_header);
  for (std::int32_t n = plan.lin_num; n < plan.total_size; ++n)
    append_xref_entry(lay.first_section, lay.obj_offset[static_cast<std::size_t>(n)]);
  append_first_trailer(lay.first_section, plan, lay, lay.x);
  buf_bytes(lay.first_section, eof_line, eof_line_size);
  return true;
}

}  // namespace quire
