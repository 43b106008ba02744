// What the parts of the check ask of the context alike.
#include "check/check_context.h"

#include "core/format_text.h"
#include "lex/dict_entries.h"
#include "xref/pdf_value.h"

namespace quire {

std::int64_t trailer_root(const check_context &c, std::int32_t i) {
  if (i < 0) return -1;
  const xref_section &s = c.x.sections[static_cast<std::size_t>(i)];
  // A negative result covers every way of having no usable /Root, so document_root() can simply
  // try the next section.
  if (s.dict_pos < 0) return -1;
  std::vector<dict_entry> entries;
  if (!split_dict_entries(c.t + s.dict_pos, s.dict_len, entries)) return -1;
  // Entry positions count from the dictionary's own first byte, so the text pointer passed here
  // must be the one that was split.
  const pdf_dict d{c.t + s.dict_pos, s.dict_len, &entries};
  const dict_entry *e = dict_find(d, "Root");
  std::int64_t num = -1, gen = 0;
  return e && value_ref(d, *e, &num, &gen) ? num : -1;
}

std::int64_t document_root(const check_context &c) {
  std::int64_t root = trailer_root(c, c.first_section);
  // Index order decides which section wins; the loop also serves when first_section is still -1.
  for (std::int32_t i = 0; root < 0 && i < static_cast<std::int32_t>(c.x.sections.size()); ++i)
    root = trailer_root(c, i);
  return root;
}

std::string object_place_text(const check_context &c, std::int32_t place) {
  const placed_object &p = c.layout.objects[static_cast<std::size_t>(place)];
  return format_text("object %ld at offset %ld", static_cast<long>(p.num), static_cast<long>(p.offset));
}

}  // namespace quire
