#include "write/file_layout.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "lex/char_class.h"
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

}  // namespace

std::array<unsigned char, 15> header_for(const unsigned char *input, std::int64_t len) {
  std::array<unsigned char, 15> header = pdf_header;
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

void plan_layout(const run_state &run, const output_plan &plan, file_layout &lay) {
  lay.info = info_entry(run, plan);
  lay.id = file_id_entry(run.input_buf.get(), run.input_len);
  lay.header = header_for(run.input_buf.get(), run.input_len);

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
  lay.obj_offset.assign(static_cast<std::size_t>(plan.total_size), 0);
  std::int64_t pos = static_cast<std::int64_t>(lay.header.size());
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    if (i == first_page_end) lay.e = pos;
    const plan_entry &entry = plan.entries[i];
    auto len = static_cast<std::int64_t>(
        entry.kind == entry_kind::linearization_dict ? lin_dict_size : entry_size(entry));
    if (len > 0) lay.obj_offset[static_cast<std::size_t>(entry.num)] = pos;
    pos += len;
    if (i == 0) pos = lay.e0;
  }
  if (first_page_end == plan.entries.size()) lay.e = pos;
  lay.x = pos;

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

  // Linearization dictionary, padded with blanks to 256 bytes: it ends with
  // "endobj", blanks up to byte 254 and LF at byte 255.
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
  out_rec &lin = plan.entries[0].rec;
  lin.text = byte_buf{};
  buf_init_exact(lin.text, lin_dict_size);
  buf_bytes(lin.text, dict, static_cast<std::uint64_t>(k));
  for (int i = k; i < lin_dict_size - 1; ++i) buf_byte(lin.text, ' ');
  buf_byte(lin.text, '\n');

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
