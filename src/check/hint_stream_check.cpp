// The primary hint stream (ISO 32000-1, F.2 and F.4): where /H says, of the
// length /H says, decoding, and the tables it holds.
#include <algorithm>

#include "check/check_context.h"
#include "core/format_text.h"
#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"
#include "xref/stream_decode.h"

namespace quire {

namespace {

// The most a hint stream may decode to: what DEFLATE's largest ratio (about
// 1032 to 1) allows its data, no more than 64 bytes an object of the file
// and a MiB (the tables take a few bytes a page and a shared object group),
// and 256 MiB in any case.
constexpr std::uint64_t hint_data_cap = 268435456;

std::uint64_t decode_cap(std::int64_t raw_len, std::size_t objects) {
  const std::uint64_t by_ratio = 1032 * static_cast<std::uint64_t>(raw_len) + 1024;
  const std::uint64_t by_objects = 64 * static_cast<std::uint64_t>(objects) + (std::uint64_t{1} << 20);
  return std::min({by_ratio, by_objects, hint_data_cap});
}

}  // namespace

void check_hint_stream(check_context &c) {
  const std::int64_t at = c.lin.hint_offset, length = c.lin.hint_length;
  if (at < 0) return;
  indirect_object o = at < c.len ? read_object_at(c.t, c.len, at) : indirect_object{};
  if (!o.found) {
    c.out.error(format_text("/H gives offset %ld for the hint stream, where no object begins", static_cast<long>(at)),
                c.lin.num, at);
    return;
  }
  if (!o.is_stream) {
    c.out.error(format_text("/H gives offset %ld, where object %ld stands, which is not a stream",
                            static_cast<long>(at), static_cast<long>(o.num)),
                o.num, at);
    return;
  }
  if (o.length_ref >= 0) c.reader.size_stream(o);

  // Its length: from the header to the end of "endobj", or of the end of
  // line after it.
  const std::int64_t end = at + length;
  std::int64_t eol_end = o.end;
  while (eol_end >= 0 && eol_end < c.len && eol_end < o.end + 2 && is_pdf_ws(c.t[eol_end])) ++eol_end;
  if (o.end < 0 || end < o.end || end > eol_end)
    c.out.error(o.end < 0 ? format_text("the hint stream (object %ld) has no \"endobj\" where its data ends",
                                        static_cast<long>(o.num))
                          : format_text("/H gives length %ld, but the hint stream object %ld at offset %ld ends at %ld",
                                        static_cast<long>(length), static_cast<long>(o.num),
                                        static_cast<long>(at), static_cast<long>(o.end)),
                o.num, at);

  // Its cross-reference entry, in the first-page section.
  const xref_entry *e = xref_find(c.x, o.num);
  if (!e || e->kind != xref_kind::in_use || e->offset() != at)
    c.out.deviation(format_text("no cross-reference entry gives the hint stream's offset %ld (object %ld)",
                                static_cast<long>(at), static_cast<long>(o.num)),
                    o.num, at);
  c.hint_place = place_at(c.layout, at);

  // The data.
  std::vector<dict_entry> entries;
  split_dict_entries(c.t + o.value_pos, o.value_end - o.value_pos, entries);
  const pdf_dict d{c.t + o.value_pos, o.value_end - o.value_pos, &entries};
  if (c.encryption.encrypted && !c.encryption.readable) return;  // said already
  const unsigned char *raw = c.t + o.data_pos;
  std::int64_t raw_len = o.data_len;
  std::vector<unsigned char> plain, data;
  if (c.encryption.encrypted) {
    if (!decrypt_stream_data(c.encryption, o.num, o.gen, raw, raw_len, plain)) {
      c.out.error(format_text("the hint stream (object %ld) cannot be decrypted: its data is not whole blocks",
                              static_cast<long>(o.num)),
                  o.num, at);
      return;
    }
    raw = plain.data();
    raw_len = static_cast<std::int64_t>(plain.size());
  }
  const decode_status s = decode_stream(d, raw, raw_len, decode_cap(raw_len, c.x.newest.size()), data);
  if (s != decode_status::ok) {
    c.out.error(format_text("the hint stream (object %ld) cannot be decoded: %s", static_cast<long>(o.num),
                            s == decode_status::unsupported ? "its filter is not FlateDecode"
                            : s == decode_status::bad_data  ? "its data is not a complete zlib stream"
                                                            : "its data decodes to more than can be held"),
                o.num, at);
    return;
  }
  std::int64_t shared_at = -1, outline_at = -1;
  const dict_entry *se = dict_find(d, "S");
  if (!se || !value_int(d, *se, &shared_at) || shared_at < 0) {
    c.out.error(format_text("the hint stream (object %ld) has no /S giving where its shared object hint table "
                            "begins",
                            static_cast<long>(o.num)),
                o.num, at);
    return;
  }
  const dict_entry *oe = dict_find(d, "O");
  if (oe && (!value_int(d, *oe, &outline_at) || outline_at < 0)) {
    c.out.error(format_text("the hint stream's /O (object %ld) is not an offset", static_cast<long>(o.num)), o.num,
                at);
    outline_at = -1;
  }

  // The tables: a page offset entry for each page /N gives, as many as the
  // file could have objects for.
  const std::int64_t pages = c.lin.pages;
  if (pages < 0 || pages > static_cast<std::int64_t>(c.x.newest.size()) + 1) {
    c.out.error(format_text("the hint tables are not read: /N gives %ld pages, more than the file has objects",
                            static_cast<long>(pages)),
                c.lin.num, c.lin.start, hint_table::page_offset);
    return;
  }
  const auto n = static_cast<std::uint64_t>(data.size());
  c.page_offsets = read_page_offset_table(data.data(), n, pages, c.out);
  c.shared_objects = read_shared_object_table(data.data(), n, static_cast<std::uint64_t>(shared_at),
                                              c.layout.objects.size() + 1, c.out);
  if (outline_at >= 0) {
    c.has_outline_table = true;
    c.outlines = read_outline_table(data.data(), n, static_cast<std::uint64_t>(outline_at), c.out);
  }
  c.hints_read = true;
}

}  // namespace quire
