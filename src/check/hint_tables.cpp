// Reading the hint tables field by field. Each table is a header of fixed
// fields, then one group of fields per item of its entries (the item for
// every entry, then the next item), each group beginning on a byte.
#include "check/hint_tables.h"

#include "check/hint_bits.h"
#include "core/format_text.h"

namespace quire {

namespace {

// A header field: its width and where its value goes.
struct header_field {
  int bits;
  std::uint32_t *value;
};

// 'read_header()' - the fields in turn; false when the data ends first.
template <std::size_t N>
bool read_header(hint_bits &b, const header_field (&fields)[N]) {
  for (const header_field &f : fields)
    if (!hint_read(b, f.bits, f.value)) return false;
  return true;
}

// 'width_ok()' - whether a width read from a header can be read at all;
// otherwise a fault naming the header item.
bool width_ok(std::uint32_t bits, int item, hint_table table, const char *table_text, fault_list &out) {
  if (bits <= 32) return true;
  out.error(format_text("the %s hint table's header item %d gives fields of %u bits, more than 32", table_text,
                        item, bits),
            -1, -1, table);
  return false;
}

// 'group_fits()' - whether count fields of bits each are left; otherwise a
// fault naming the first entry that is cut off.
bool group_fits(const hint_bits &b, std::uint64_t count, std::uint32_t bits, hint_table table,
                const char *table_text, const char *item_text, fault_list &out) {
  const std::uint64_t left = hint_bits_left(b);
  if (bits == 0 || count <= left / bits) return true;
  const std::uint64_t first_missing = left / bits;
  out.error(format_text("the %s hint table ends early: the %s of entry %llu and after are missing (%llu entries "
                        "of %u bits need %llu bits, %llu are left)",
                        table_text, item_text, static_cast<unsigned long long>(first_missing),
                        static_cast<unsigned long long>(count), bits,
                        static_cast<unsigned long long>(count * bits), static_cast<unsigned long long>(left)),
            -1, -1, table, static_cast<std::int64_t>(first_missing));
  return false;
}

// 'read_group()' - one field of bits for each entry, added to least and
// stored through field; the group then ends on a byte.
template <class Entry>
void read_group(hint_bits &b, std::vector<Entry> &entries, std::uint32_t bits, std::uint32_t least,
                std::int64_t Entry::*field) {
  for (Entry &e : entries) {
    std::uint32_t v = 0;
    hint_read(b, static_cast<int>(bits), &v);  // fits: checked by group_fits
    e.*field = static_cast<std::int64_t>(least) + v;
  }
  hint_align(b);
}

}  // namespace

page_offset_table read_page_offset_table(const unsigned char *data, std::uint64_t len, std::int64_t pages,
                                         fault_list &out) {
  page_offset_table t;
  const hint_table which = hint_table::page_offset;
  const char *name = "page offset";
  page_offset_header &h = t.header;
  hint_bits b = hint_bits_at(data, len, 0);
  const header_field fields[] = {
      {32, &h.least_objects},        {32, &h.first_page_location},  {16, &h.bits_objects},
      {32, &h.least_length},         {16, &h.bits_length},          {32, &h.least_content_offset},
      {16, &h.bits_content_offset},  {32, &h.least_content_length}, {16, &h.bits_content_length},
      {16, &h.bits_shared_count},    {16, &h.bits_shared_id},       {16, &h.bits_numerator},
      {16, &h.denominator},
  };
  if (!read_header(b, fields)) {
    out.error(format_text("the page offset hint table ends in its header: the hint stream holds %llu bytes, the "
                          "header takes 36",
                          static_cast<unsigned long long>(len)),
              -1, -1, which);
    return t;
  }
  const struct {
    std::uint32_t bits;
    int item;
  } widths[] = {{h.bits_objects, 3},      {h.bits_length, 5},     {h.bits_content_offset, 7},
                {h.bits_content_length, 9}, {h.bits_shared_count, 10}, {h.bits_shared_id, 11},
                {h.bits_numerator, 12}};
  for (const auto &w : widths)
    if (!width_ok(w.bits, w.item, which, name, out)) return t;

  // The first three items, one field per page each; nothing is allocated
  // before the data is known to hold the first of them.
  const auto n = static_cast<std::uint64_t>(pages);
  if (!group_fits(b, n, h.bits_objects, which, name, "object count", out)) return t;
  t.pages.resize(static_cast<std::size_t>(n));
  read_group(b, t.pages, h.bits_objects, h.least_objects, &page_offset_entry::objects);
  if (!group_fits(b, n, h.bits_length, which, name, "page length", out)) return t;
  read_group(b, t.pages, h.bits_length, h.least_length, &page_offset_entry::length);
  if (!group_fits(b, n, h.bits_shared_count, which, name, "number of shared objects", out)) return t;
  read_group(b, t.pages, h.bits_shared_count, 0, &page_offset_entry::shared_count);

  // Items 4 and 5: an identifier and a numerator for each reference.
  std::uint64_t refs = 0;
  for (page_offset_entry &p : t.pages) {
    p.shared_begin = static_cast<std::int64_t>(refs);
    refs += static_cast<std::uint64_t>(p.shared_count);
  }
  if (refs > hint_max_references) {
    out.error(format_text("the page offset hint table lists %llu shared object references, more than %llu: it is "
                          "not read further",
                          static_cast<unsigned long long>(refs), static_cast<unsigned long long>(hint_max_references)),
              -1, -1, which);
    return t;
  }
  if (!group_fits(b, refs, h.bits_shared_id, which, name, "shared object identifiers", out)) return t;
  if (h.bits_shared_id > 0) {
    t.shared_ids.resize(static_cast<std::size_t>(refs));
    for (std::uint32_t &id : t.shared_ids) hint_read(b, static_cast<int>(h.bits_shared_id), &id);
  }
  hint_align(b);
  if (!group_fits(b, refs, h.bits_numerator, which, name, "numerators", out)) return t;
  hint_skip(b, refs * h.bits_numerator);
  hint_align(b);

  // Items 6 and 7: the content streams.
  if (!group_fits(b, n, h.bits_content_offset, which, name, "content stream offset", out)) return t;
  read_group(b, t.pages, h.bits_content_offset, h.least_content_offset, &page_offset_entry::content_offset);
  if (!group_fits(b, n, h.bits_content_length, which, name, "content stream length", out)) return t;
  read_group(b, t.pages, h.bits_content_length, h.least_content_length, &page_offset_entry::content_length);
  t.complete = true;
  return t;
}

shared_object_table read_shared_object_table(const unsigned char *data, std::uint64_t len, std::uint64_t offset,
                                             std::uint64_t max_groups, fault_list &out) {
  shared_object_table t;
  const hint_table which = hint_table::shared_object;
  const char *name = "shared object";
  shared_object_header &h = t.header;
  if (offset >= len) {
    out.error(format_text("the hint stream's /S gives offset %llu for the shared object hint table, past its %llu "
                          "bytes",
                          static_cast<unsigned long long>(offset), static_cast<unsigned long long>(len)),
              -1, -1, which);
    return t;
  }
  hint_bits b = hint_bits_at(data, len, offset);
  const header_field fields[] = {
      {32, &h.first_object}, {32, &h.first_location}, {32, &h.first_page_entries}, {32, &h.entries},
      {16, &h.bits_objects}, {32, &h.least_length},   {16, &h.bits_length},
  };
  if (!read_header(b, fields)) {
    out.error(format_text("the shared object hint table ends in its header: %llu bytes from /S, the header takes 24",
                          static_cast<unsigned long long>(len - offset)),
              -1, -1, which);
    return t;
  }
  if (!width_ok(h.bits_objects, 5, which, name, out) || !width_ok(h.bits_length, 7, which, name, out)) return t;
  if (h.first_page_entries > h.entries) {
    out.error(format_text("the shared object hint table gives %u entries for the first page, more than its %u "
                          "entries in all",
                          h.first_page_entries, h.entries),
              -1, -1, which);
    return t;
  }

  // A group holds at least one object, and its signature flag takes a bit:
  // the bounds on what is allocated.
  const std::uint64_t n = h.entries;
  if (n > max_groups) {
    out.error(format_text("the shared object hint table claims %llu groups, more than the file has objects",
                          static_cast<unsigned long long>(n)),
              -1, -1, which);
    return t;
  }
  if (!group_fits(b, n, h.bits_length + 1, which, name, "group length and signature flag", out)) return t;
  t.groups.resize(static_cast<std::size_t>(n));
  read_group(b, t.groups, h.bits_length, h.least_length, &shared_object_entry::length);
  if (!group_fits(b, n, 1, which, name, "signature flag", out)) return t;
  std::uint64_t signed_groups = 0;
  for (shared_object_entry &g : t.groups) {
    std::uint32_t flag = 0;
    hint_read(b, 1, &flag);
    g.signature = flag != 0;
    signed_groups += flag;
  }
  hint_align(b);
  if (!group_fits(b, signed_groups, 128, which, name, "signatures", out)) return t;
  hint_skip(b, signed_groups * 128);
  if (!group_fits(b, n, h.bits_objects, which, name, "object count", out)) return t;
  read_group(b, t.groups, h.bits_objects, 1, &shared_object_entry::objects);
  t.complete = true;
  return t;
}

outline_hint_table read_outline_table(const unsigned char *data, std::uint64_t len, std::uint64_t offset,
                                      fault_list &out) {
  outline_hint_table t;
  hint_bits b = hint_bits_at(data, len, offset);
  const header_field fields[] = {{32, &t.first_object}, {32, &t.location}, {32, &t.objects}, {32, &t.length}};
  if (offset >= len || !read_header(b, fields)) {
    out.error(format_text("the outline hint table at offset %llu of the hint stream ends before its 16 bytes",
                          static_cast<unsigned long long>(offset)),
              -1, -1, hint_table::outline);
    return t;
  }
  t.complete = true;
  return t;
}

}  // namespace quire
