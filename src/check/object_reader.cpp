// Reading objects by number for the check.
#include "check/object_reader.h"

#include <algorithm>

#include "core/format_text.h"
#include "lex/byte_skip.h"
#include "lex/dict_entries.h"
#include "lex/reference.h"
#include "lex/string_end.h"
#include "lex/token.h"
#include "lex/white_space.h"
#include "lex/char_class.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"
#include "xref/stream_decode.h"

namespace quire {

namespace {

// Object streams kept decoded at once.
constexpr std::size_t cached_streams = 4;

// The most one object stream may decode to: four are kept at once.
constexpr std::uint64_t object_stream_cap = std::uint64_t{64} << 20;

}  // namespace

object_reader::decoded *object_reader::stream(std::int64_t num, fault_list &faults) {
  ++clock_;
  for (decoded &d : cache_) {
    if (d.num == num) {
      d.used = clock_;
      return d.ok ? &d : nullptr;
    }
  }
  if (unreadable_.count(num)) return nullptr;

  // A slot: a new one, or the one asked for longest ago.
  if (cache_.size() < cached_streams) {
    cache_.emplace_back();
  } else {
    auto oldest = std::min_element(cache_.begin(), cache_.end(),
                                   [](const decoded &a, const decoded &b) { return a.used < b.used; });
    std::rotate(oldest, oldest + 1, cache_.end());
  }
  decoded &d = cache_.back();
  d.num = num;
  d.used = clock_;
  d.ok = false;
  d.data.clear();
  d.pairs.clear();

  auto unreadable = [&](const char *why, std::int64_t offset) -> decoded * {
    unreadable_.insert(num);
    faults.error(format_text("object stream %ld cannot be read: %s", static_cast<long>(num), why), num, offset);
    return nullptr;
  };
  const xref_entry *e = xref_find(x_, num);
  if (!e || e->kind != xref_kind::in_use) return unreadable("no cross-reference entry gives its offset", -1);
  const indirect_object o = read_object_at(t_, len_, e->offset());
  if (!o.found || o.num != num || !o.is_stream) return unreadable("no stream object stands at its offset", e->offset());
  indirect_object sized = o;
  if (o.length_ref >= 0) size_stream(sized);
  std::vector<dict_entry> entries;
  split_dict_entries(t_ + o.value_pos, o.value_end - o.value_pos, entries);
  const pdf_dict dict{t_ + o.value_pos, o.value_end - o.value_pos, &entries};
  std::int64_t n = -1, first = -1;
  const dict_entry *ne = dict_find(dict, "N"), *fe = dict_find(dict, "First");
  if (!ne || !fe || !value_int(dict, *ne, &n) || !value_int(dict, *fe, &first) || n < 1 || first < 1)
    return unreadable("its /N or /First is not a positive number", e->offset());
  const unsigned char *raw = t_ + sized.data_pos;
  std::int64_t raw_len = sized.data_len;
  std::vector<unsigned char> plain;
  if (encryption_ && encryption_->encrypted) {
    if (!encryption_->readable) return unreadable(("the file is encrypted: " + encryption_->why).c_str(), e->offset());
    if (!decrypt_stream_data(*encryption_, num, o.gen, raw, raw_len, plain))
      return unreadable("its encrypted data is not whole blocks", e->offset());
    raw = plain.data();
    raw_len = static_cast<std::int64_t>(plain.size());
  }
  switch (decode_stream(dict, raw, raw_len, object_stream_cap, d.data)) {
    case decode_status::ok:
      break;
    case decode_status::unsupported:
      return unreadable("its filter is not one that can be read", e->offset());
    case decode_status::bad_data:
      return unreadable("its data does not decode", e->offset());
    case decode_status::too_large:
      return unreadable("its data decodes to more than 64 MiB", e->offset());
  }
  const decoded_object_stream view{d.data.data(), static_cast<std::int64_t>(d.data.size())};
  if (!read_object_stream_index(view, {n, first}, d.pairs))
    return unreadable("its /First lies outside its data", e->offset());
  d.first = first;
  d.ok = true;
  // The numbers of its members, kept for the check of the compressed
  // entries, which then need not decode it again.
  std::vector<std::int64_t> &numbers = member_numbers_[num];
  numbers.clear();
  numbers.reserve(d.pairs.size());
  for (const object_stream_pair &pair : d.pairs) numbers.push_back(pair.num);
  return &d;
}

void object_reader::size_stream(indirect_object &o) const {
  const xref_entry *le = xref_find(x_, o.length_ref);
  if (!le || le->kind != xref_kind::in_use) return;
  const indirect_object lo = read_object_at(t_, len_, le->offset());
  std::int64_t n = -1;
  if (lo.found && lo.num == o.length_ref && read_integer(t_, lo.value_pos, lo.value_end, &n))
    set_stream_length(o, t_, len_, n);
}

void object_reader::unreadable_object(std::int64_t num, std::int64_t offset, fault_list &faults) {
  if (!unreadable_objects_.insert(num).second) return;
  static const char *const kind = "objects that cannot be read as a PDF value";
  if (faults.room(kind, fault_grade::error))
    faults.error(offset >= 0 ? format_text("object %ld at offset %ld cannot be read as a PDF value",
                                           static_cast<long>(num), static_cast<long>(offset))
                             : format_text("object %ld in its object stream cannot be read as a PDF value",
                                           static_cast<long>(num)),
                 num, offset);
}

bool object_reader::member_at(std::int64_t stream_num, std::int64_t index, std::int64_t num, fault_list &faults) {
  auto known = member_numbers_.find(stream_num);
  if (known == member_numbers_.end()) {
    if (!stream(stream_num, faults)) return false;
    known = member_numbers_.find(stream_num);
  }
  const std::vector<std::int64_t> &numbers = known->second;
  return index >= 0 && index < static_cast<std::int64_t>(numbers.size()) &&
         numbers[static_cast<std::size_t>(index)] == num;
}

namespace {

// 'dict_close()' - just past the ">>" that closes the dictionary whose "<<"
// is at pos, or -1: the brackets counted outside strings and comments, the
// bytes between them passed over sixteen at a time. Only the extent is
// found; value_end reads the grammar as well, which the walks over
// references do not need.
std::int64_t dict_close(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  int depth = 0;
  std::int64_t i = pos;
  for (;;) {
    i = skip_to_stop<stop_class::key_walk>(t, i, len);
    if (i >= len) return -1;
    const unsigned char c = t[i];
    if (c == '%') {
      i = comment_end(t, len, i);
    } else if (c == '(') {
      i = literal_string_end(t, len, i);
      if (i < 0) return -1;
    } else if (c == '<') {
      if (i + 1 < len && t[i + 1] == '<') {
        ++depth;
        i += 2;
      } else {
        i = hex_string_end(t, len, i);
        if (i < 0) return -1;
      }
    } else if (c == '>' && i + 1 < len && t[i + 1] == '>') {
      i += 2;
      if (--depth == 0) return i;
    } else {
      ++i;  // a name's "/", or a lone ">"
    }
  }
}

// 'value_at()' - the end of the value at pos of t[0, len), or -1; with
// entries, a dictionary there is split into them in the same pass (and a
// value that is no dictionary leaves them empty).
std::int64_t value_at(const unsigned char *t, std::int64_t len, std::int64_t pos, std::vector<dict_entry> *entries) {
  const bool dict = pos + 1 < len && t[pos] == '<' && t[pos + 1] == '<';
  if (!entries || !dict) {
    if (entries) entries->clear();
    return dict ? dict_close(t, len, pos) : value_end(t, len, pos);
  }
  if (!split_dict_entries(t + pos, len - pos, *entries)) return -1;
  // The dictionary ends at the ">>" after its last value.
  const std::int64_t last = entries->empty() ? 2 : entries->back().value_pos + entries->back().value_len;
  const std::int64_t close = pos + skip_ws_comments(t + pos, len - pos, last);
  return close + 1 < len && t[close] == '>' && t[close + 1] == '>' ? close + 2 : -1;
}

}  // namespace

object_start object_reader::start(std::int64_t num, fault_list &faults) {
  object_start o;
  const xref_entry *e = xref_find(x_, num);
  if (!e) return o;
  if (e->kind == xref_kind::in_use) {
    // Where the value begins, kept for the next read of the same object.
    const auto idx = static_cast<std::size_t>(e - x_.entries.data());
    if (value_start_.empty()) value_start_.assign(x_.entries.size(), 0);
    std::int64_t &at = value_start_[idx];
    if (at == 0) {
      // The header where the entry points, or after white-space there (a
      // deviation the entries' check reports).
      std::int64_t n = 0, gen = 0, after = 0;
      const std::int64_t from = e->offset() >= 0 && e->offset() < len_ ? e->offset() : len_;
      const bool here = object_header_at(t_, len_, from, &n, &gen, &after);
      const bool found = here || object_header_at(t_, len_, skip_pdf_ws(t_, len_, from), &n, &gen, &after);
      // Kept doubled, and one more when the header is where the entry points.
      at = found && n == num && gen == e->gen() ? 2 * skip_ws_comments(t_, len_, after) + (here ? 1 : 0) : -1;
    }
    if (at < 0) return o;  // the entry misses it: a fault of the entries' check
    std::int64_t limit = len_;
    if (layout_) {
      const std::int32_t place = layout_->place_of_entry[idx];
      if (place >= 0) limit = layout_->objects[static_cast<std::size_t>(place)].end;
    }
    if (at / 2 >= limit) limit = len_;
    o = {true, t_, limit, at / 2, num, e->offset(), (at & 1) != 0};
    return o;
  }
  if (e->kind != xref_kind::compressed) return o;
  decoded *d = stream(e->stream_num(), faults);
  if (!d || e->stream_index() >= static_cast<std::int64_t>(d->pairs.size())) return o;
  const object_stream_pair &p = d->pairs[static_cast<std::size_t>(e->stream_index())];
  const auto size = static_cast<std::int64_t>(d->data.size());
  if (p.num != num || p.offset > size - d->first) return o;
  // A member ends where the next one begins, when the next one's offset is
  // past its own.
  std::int64_t limit = size;
  const auto next = static_cast<std::size_t>(e->stream_index()) + 1;
  if (next < d->pairs.size() && d->pairs[next].offset > p.offset && d->pairs[next].offset <= size - d->first)
    limit = d->first + d->pairs[next].offset;
  o = {true, d->data.data(), limit, skip_ws_comments(d->data.data(), limit, d->first + p.offset), e->stream_num(), -1,
       true};
  return o;
}

object_view object_reader::read(std::int64_t num, fault_list &faults, std::vector<dict_entry> *entries) {
  object_view v;
  if (entries) entries->clear();
  const object_start o = start(num, faults);
  if (!o.found) return v;
  const std::int64_t end = value_at(o.t, o.len, o.pos, entries);
  if (end < 0) {
    unreadable_object(num, o.offset, faults);
    return v;
  }
  const bool stream = o.offset >= 0 && o.t[o.pos] == '<' && token_is_at(o.t, o.len, skip_ws_comments(o.t, o.len, end), "stream");
  v = {true, o.t, o.pos, end, stream, o.unit};
  return v;
}

void collect_references(const unsigned char *t, std::int64_t from, std::int64_t to, std::vector<std::int64_t> &out) {
  // The reading of references that page attribution and renumbering use,
  // over the value's bytes alone.
  const unsigned char *v = t + from;
  const std::int64_t len = to - from;
  for (std::int64_t i = 0; i < len;) {
    const reference_scan r = next_reference(v, len, i);
    if (!r.found) break;
    if (r.num > 0) out.push_back(r.num);
    i = r.next;
  }
}

}  // namespace quire
