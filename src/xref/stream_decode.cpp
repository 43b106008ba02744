// Stream data through FlateDecode and the PNG predictors.
#include "xref/stream_decode.h"

#include <algorithm>
#include <cstring>

#include "codec/bounded_inflate.h"
#include "codec/png_predictor.h"
#include "lex/name_token.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'inflate_capped()' - the zlib data raw inflated into out, at most cap bytes.
// A first room proportional to the input is tried; data that needs more is
// measured, and decoded again at its size when that is within the cap.
decode_status inflate_capped(const unsigned char *raw, std::int64_t raw_len, std::uint64_t cap,
                             std::vector<unsigned char> &out) {
  const auto src_len = static_cast<std::uint64_t>(raw_len);
  cap = std::min(cap, bd_max_capacity);
  std::uint64_t room = std::min(cap, 4 * src_len + 4096);
  out.resize(static_cast<std::size_t>(room));
  std::uint64_t n = 0;
  if (bounded_inflate(raw, src_len, out.data(), room, &n) != 0) {
    std::uint64_t size = 0;
    if (bounded_inflate_size(raw, src_len, &size) != 0) return decode_status::bad_data;
    if (size > cap) return decode_status::too_large;
    out.resize(static_cast<std::size_t>(size));
    if (bounded_inflate(raw, src_len, out.data(), size, &n) != 0) return decode_status::bad_data;
  }
  out.resize(static_cast<std::size_t>(n));
  return decode_status::ok;
}

// The decoding parameters that matter here (7.4.4.4, Table 8).
struct predictor_params {
  std::int64_t predictor = 1;
  std::int64_t columns = 1;
  std::int64_t colors = 1;
  std::int64_t bits = 8;
};

// 'read_params()' - the /DecodeParms of a FlateDecode stream: a direct
// dictionary, or an array whose only element is one. False when they are
// given some other way.
bool read_params(const pdf_dict &dict, predictor_params &p) {
  const dict_entry *e = dict_find(dict, "DecodeParms");
  if (!e) return true;
  const unsigned char *t = dict.t;
  std::int64_t pos = e->value_pos, end = e->value_pos + e->value_len;
  if (t[pos] == '[') {
    // The parameters of the one filter: the array's first element.
    pos = skip_ws_comments(t, end - 1, pos + 1);
    if (pos == end - 1) return true;
    const std::int64_t v = value_end(t, end - 1, pos);
    if (v < 0 || skip_ws_comments(t, end - 1, v) != end - 1) return false;
    end = v;
  }
  if (end - pos == 4 && std::memcmp(t + pos, "null", 4) == 0) return true;
  std::vector<dict_entry> entries;
  if (!split_dict_entries(t + pos, end - pos, entries)) return false;
  const pdf_dict parms{t + pos, end - pos, &entries};
  const struct {
    const char *key;
    std::int64_t *value;
  } keys[] = {{"Predictor", &p.predictor}, {"Columns", &p.columns}, {"Colors", &p.colors},
              {"BitsPerComponent", &p.bits}};
  for (const auto &k : keys) {
    const dict_entry *v = dict_find(parms, k.key);
    if (v && !value_int(parms, *v, k.value)) return false;
  }
  return true;
}

}  // namespace

decode_status decode_stream(const pdf_dict &dict, const unsigned char *raw, std::int64_t raw_len,
                            std::uint64_t cap, std::vector<unsigned char> &out) {
  out.clear();
  const dict_entry *filter = dict_find(dict, "Filter");
  if (!filter) {
    if (static_cast<std::uint64_t>(raw_len) > cap) return decode_status::too_large;
    out.assign(raw, raw + raw_len);
    return decode_status::ok;
  }

  // One filter, FlateDecode, as a name or the one element of an array.
  const bool flate_name = value_name_is(dict, *filter, "FlateDecode");
  bool flate_array = false;
  if (!flate_name && filter->value_len >= 2 && dict.t[filter->value_pos] == '[') {
    const std::int64_t end = filter->value_pos + filter->value_len - 1;
    const std::int64_t a = skip_ws_comments(dict.t, end, filter->value_pos + 1);
    const std::int64_t b = value_end(dict.t, end, a);
    flate_array = b > a && dict.t[a] == '/' && name_is(dict.t, a + 1, b, "FlateDecode") &&
                  skip_ws_comments(dict.t, end, b) == end;
  }
  if (!flate_name && !flate_array) return decode_status::unsupported;

  predictor_params p;
  if (!read_params(dict, p)) return decode_status::unsupported;
  if (p.predictor != 1 && (p.predictor < 10 || p.predictor > 15)) return decode_status::unsupported;
  if (p.predictor != 1 && (p.colors != 1 || p.bits != 8 || p.columns < 1 || p.columns > 65536))
    return decode_status::unsupported;

  // Filtered rows hold one byte more than the rows they decode to.
  std::uint64_t room = cap;
  if (p.predictor != 1) room = cap / static_cast<std::uint64_t>(p.columns) * static_cast<std::uint64_t>(p.columns + 1);
  const decode_status s = inflate_capped(raw, raw_len, room, out);
  if (s != decode_status::ok || p.predictor == 1) return s;

  const auto cols = static_cast<std::uint64_t>(p.columns);
  // A last row cut short is left out; the caller sees the data end early.
  const std::uint64_t rows = out.size() / (cols + 1);
  if (!png_unfilter(out.data(), out.size(), cols)) return decode_status::bad_data;
  out.resize(static_cast<std::size_t>(rows * cols));
  return decode_status::ok;
}

}  // namespace quire
