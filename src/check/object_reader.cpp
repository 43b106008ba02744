// Reading objects by number for the check.
#include "check/object_reader.h"

#include <algorithm>

#include "core/format_text.h"
#include "lex/char_class.h"
#include "lex/dict_entries.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"
#include "xref/stream_decode.h"

namespace quire {

namespace {

// Object streams kept decoded at once.
constexpr std::size_t cached_streams = 4;

// The most one object stream may decode to (as the analysis allows).
constexpr std::uint64_t object_stream_cap = 268435456;

}  // namespace

object_reader::decoded *object_reader::stream(std::int64_t num, fault_list &faults) {
  ++clock_;
  for (decoded &d : cache_) {
    if (d.num == num) {
      d.used = clock_;
      return d.ok ? &d : nullptr;
    }
  }
  if (std::find(unreadable_.begin(), unreadable_.end(), num) != unreadable_.end()) return nullptr;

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
    unreadable_.push_back(num);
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
  switch (decode_stream(dict, t_ + sized.data_pos, sized.data_len, object_stream_cap, d.data)) {
    case decode_status::ok:
      break;
    case decode_status::unsupported:
      return unreadable("its filter is not one that can be read", e->offset());
    case decode_status::bad_data:
      return unreadable("its data does not decode", e->offset());
    case decode_status::too_large:
      return unreadable("its data decodes to more than 256 MiB", e->offset());
  }
  const decoded_object_stream view{d.data.data(), static_cast<std::int64_t>(d.data.size())};
  if (!read_object_stream_index(view, {n, first}, d.pairs))
    return unreadable("its /First lies outside its data", e->offset());
  d.first = first;
  d.ok = true;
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

bool object_reader::member_at(std::int64_t stream_num, std::int64_t index, std::int64_t num, fault_list &faults) {
  decoded *d = stream(stream_num, faults);
  return d && index >= 0 && index < static_cast<std::int64_t>(d->pairs.size()) &&
         d->pairs[static_cast<std::size_t>(index)].num == num;
}

object_view object_reader::read(std::int64_t num, fault_list &faults) {
  object_view v;
  const xref_entry *e = xref_find(x_, num);
  if (!e) return v;
  if (e->kind == xref_kind::in_use) {
    const indirect_object o = read_object_at(t_, len_, e->offset());
    if (!o.found || o.num != num || o.value_end <= o.value_pos) return v;
    v = {true, t_, o.value_pos, o.value_end, o.is_stream, num};
    return v;
  }
  if (e->kind != xref_kind::compressed) return v;
  decoded *d = stream(e->stream_num(), faults);
  if (!d || e->stream_index() >= static_cast<std::int64_t>(d->pairs.size())) return v;
  const object_stream_pair &p = d->pairs[static_cast<std::size_t>(e->stream_index())];
  const auto size = static_cast<std::int64_t>(d->data.size());
  if (p.num != num || p.offset > size - d->first) return v;
  const std::int64_t at = skip_ws_comments(d->data.data(), size, d->first + p.offset);
  const std::int64_t end = value_end(d->data.data(), size, at);
  if (end < 0) return v;
  v = {true, d->data.data(), at, end, false, e->stream_num()};
  return v;
}

void collect_references(const unsigned char *t, std::int64_t from, std::int64_t to, std::vector<std::int64_t> &out) {
  std::int64_t i = from;
  while (i < to) {
    const unsigned char c = t[i];
    if (c == '%') {
      while (i < to && t[i] != '\r' && t[i] != '\n') ++i;
      continue;
    }
    if (c == '(') {
      // A literal string: parentheses nest, a backslash escapes the next byte.
      int depth = 1;
      for (++i; i < to && depth > 0; ++i) {
        if (t[i] == '\\')
          ++i;
        else if (t[i] == '(')
          ++depth;
        else if (t[i] == ')')
          --depth;
      }
      continue;
    }
    if (c == '<' && i + 1 < to && t[i + 1] != '<') {
      while (i < to && t[i] != '>') ++i;  // a hex string
      ++i;
      continue;
    }
    if (!is_digit(c) || (i > from && is_regular_char(t[i - 1]))) {
      ++i;
      continue;
    }
    // "N G R": digits, white-space, digits, white-space, R as a word.
    std::int64_t num = 0, gen = 0;
    const std::int64_t a = read_digits(t, to, i, &num);
    if (a < 0) {
      while (i < to && is_digit(t[i])) ++i;
      continue;
    }
    std::int64_t b = a;
    while (b < to && is_pdf_ws(t[b])) ++b;
    const std::int64_t g = b > a ? read_digits(t, to, b, &gen) : -1;
    if (g < 0) {
      i = a;
      continue;
    }
    std::int64_t r = g;
    while (r < to && is_pdf_ws(t[r])) ++r;
    if (r > g && r < to && t[r] == 'R' && (r + 1 == to || !is_regular_char(t[r + 1]))) {
      if (num > 0) out.push_back(num);
      i = r + 1;
    } else {
      i = a;
    }
  }
}

}  // namespace quire
