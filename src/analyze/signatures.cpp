// Looking for signatures among the objects of the table.
#include "analyze/signatures.h"

#include <cstring>

#include "lex/decoded_names.h"
#include "lex/top_level_value.h"

namespace quire {

namespace {

// 'value_is()' - whether the value found is the token word, whole.
bool value_is(const unsigned char *t, const key_value &v, const char *word) {
  const std::int64_t n = static_cast<std::int64_t>(std::strlen(word));
  return v.found && v.to - v.from == n && std::memcmp(t + v.from, word, static_cast<std::size_t>(n)) == 0;
}

// 'signed_field()' - whether the text is a field of type /Sig with a value.
bool signed_field(const obj_entry &e) {
  if (!e.text || e.text_len < 8) return false;
  const unsigned char *t = e.text_bytes();
  const auto len = static_cast<std::size_t>(e.text_len);
  // Most objects hold neither the word nor an escape that could spell it.
  if (!memmem(t, len, "Sig", 3) && !std::memchr(t, '#', len)) return false;
  const decoded_text d(t, e.text_len);
  if (!value_is(d.data(), top_level_value(d.data(), d.len(), "FT"), "/Sig")) return false;
  const key_value v = top_level_value(d.data(), d.len(), "V");
  return v.found && !value_is(d.data(), v, "null");
}

}  // namespace

bool holds_signature(const run_state &run) {
  // A signature field is one of the interactive form's (ISO 32000-1, 12.7):
  // without a catalog that has /AcroForm, no field is one that a reader
  // shows, and the objects need not be looked at.
  const obj_entry *cat = run.catalog_entry;
  if (!cat || !cat->text) return false;
  const decoded_text d(cat->text_bytes(), cat->text_len);
  if (top_level_value(d.data(), d.len(), "Perms").found) return true;
  if (!top_level_value(d.data(), d.len(), "AcroForm").found) return false;
  for (const obj_entry &e : run.table.entries)
    if (signed_field(e)) return true;
  return false;
}

}  // namespace quire
