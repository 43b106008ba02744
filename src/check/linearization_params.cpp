// Reading the linearization parameter dictionary.
#include "check/linearization_params.h"

#include <vector>

#include "check/header_check.h"
#include "core/format_text.h"
#include "lex/dict_entries.h"
#include "lex/scan.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"

namespace quire {

// Works in two stages: it locates and splits the dictionary, then stores each entry straight into
// p, so p can be partly filled when the result is false.
bool read_linearization_params(const unsigned char *t, std::int64_t len, linearization_params &p, fault_list &out) {
  // The first header with an object number above 0, as the header check
  // finds it in the first 1023 bytes.
  const std::int64_t obj = find_first_object(t, len < 1023 ? len : 1023);
  std::int64_t num = 0, gen = 0;
  const std::int64_t start = obj >= 0 ? parse_obj_head(t, obj, &num, &gen) : -1;
  const indirect_object o = start >= 0 ? read_object_at(t, len, start) : indirect_object{};
  std::vector<dict_entry> entries;
  // The order of the tests matters: the first byte is looked at only once the value is known to be
  // non-empty.
  if (!o.found || o.value_end <= o.value_pos || t[o.value_pos] != '<' ||
      !split_dict_entries(t + o.value_pos, o.value_end - o.value_pos, entries)) {
    out.error("the linearization dictionary cannot be read as a dictionary", o.found ? o.num : -1, start);
    return false;
  }
  p.num = o.num;
  p.start = start;
  p.end = o.end;
  // Positions in d count from the value's first byte, so o.value_pos is added back wherever a
  // fault needs a file offset.
  const pdf_dict d{t + o.value_pos, o.value_end - o.value_pos, &entries};

  // The integer entries.
  const struct {
    const char *key;
    std::int64_t *value;
    bool required;
  } keys[] = {{"L", &p.length, true},    {"O", &p.first_page, true}, {"E", &p.first_end, true},
              {"N", &p.pages, true},     {"T", &p.main_xref, true},  {"P", &p.first_page_number, false}};
  bool ok = true;
  // A bad entry does not end the loop, so one call reports them all and ok remembers the failure.
  for (const auto &k : keys) {
    const dict_entry *e = dict_find(d, k.key);
    if (!e) {
      if (k.required) {
        out.error(format_text("the linearization dictionary has no /%s", k.key), p.num, start);
        ok = false;
      }
      continue;
    }
    // A rejected value goes back to -1, which check_first_part_end() takes as "no /E". A bad /P
    // also becomes -1, while an absent one keeps its default.
    if (!value_int(d, *e, k.value) || *k.value < 0) {
      out.error(format_text("the linearization dictionary's /%s is not a number of 0 or more", k.key), p.num,
                o.value_pos + e->value_pos);
      *k.value = -1;
      ok = false;
    }
  }

  // /H: offset and length of the primary hint stream, then maybe the overflow one's.
  std::vector<std::int64_t> h;
  const dict_entry *he = dict_find(d, "H");
  // The size is tested before h is indexed. For example, [1200 340] fills only the primary pair,
  // and hint_to_file() then maps 1500 to 1840.
  if (!he || !value_int_array(d, *he, h, 4) || (h.size() != 2 && h.size() != 4) || h[0] <= 0 || h[1] <= 0 ||
      (h.size() == 4 && (h[2] <= 0 || h[3] <= 0))) {
    out.error("the linearization dictionary's /H is not an array of an offset and a length (and an overflow "
              "stream's offset and length)",
              p.num, he ? o.value_pos + he->value_pos : start);
    return false;
  }
  p.hint_offset = h[0];
  p.hint_length = h[1];
  if (h.size() == 4) {
    p.overflow_offset = h[2];
    p.overflow_length = h[3];
  }
  return ok;
}

}  // namespace quire
