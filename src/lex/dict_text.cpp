// Copies of dictionary text, and the kind of a dictionary by its /Type.
#include "lex/dict_text.h"

#include <cstring>
#include <new>
#include <string_view>

#include "lex/char_class.h"
#include "lex/decoded_names.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'copy_bytes()' - a new block holding the len bytes at src and a NUL, or
// null when the heap cannot supply it.
owned_text copy_bytes(const unsigned char *src, std::int64_t len) {
  owned_text block;
  try {
    block = std::make_unique_for_overwrite<char[]>(static_cast<std::size_t>(len) + 1);
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
  std::memcpy(block.get(), src, static_cast<std::size_t>(len));
  block[len] = '\0';
  return block;
}

// 'value_after_type()' - the position of the value of the /Type key whose
// "/" is at p: the first byte after "/Type" that is not PDF white-space.
std::int64_t value_after_type(const unsigned char *text, std::int64_t n, std::int64_t p) {
  return skip_pdf_ws(text, n, p + 5);
}

// 'type_name_at()' - whether the name value /type_name begins at q (the
// slash); a letter or digit after it would make it a longer name.
bool type_name_at(const unsigned char *text, std::int64_t n, std::int64_t q,
                  const char *type_name) {
  std::int64_t len = static_cast<std::int64_t>(std::strlen(type_name));
  if (q >= n || text[q] != '/' || q + 1 + len > n) return false;
  if (std::memcmp(text + q + 1, type_name, static_cast<std::size_t>(len)) != 0) return false;
  return q + 1 + len == n || !is_word_char(text[q + 1 + len]);
}

// 'spelled()' - whether the text holds the bytes of name anywhere: a quick
// search that most texts fail for the type names that matter.
bool spelled(const unsigned char *text, std::int64_t n, const char *name) {
  const std::string_view view(reinterpret_cast<const char *>(text), static_cast<std::size_t>(n));
  return view.find(name) != std::string_view::npos;
}

// 'may_have_type()' - whether some "/Type" in the text is followed by one of
// the count names as its value, wherever it stands: what a /Type entry with
// one of those values needs, found without the walk of the entries.
bool may_have_type(const unsigned char *text, std::int64_t n, const char *const *names, int count) {
  const std::string_view view(reinterpret_cast<const char *>(text), static_cast<std::size_t>(n));
  // "T" is rarer than "/" in dictionaries: the search is for "Type".
  for (std::size_t at = view.find("Type", 1); at != std::string_view::npos; at = view.find("Type", at + 4)) {
    if (text[at - 1] != '/') continue;
    const std::int64_t q = value_after_type(text, n, static_cast<std::int64_t>(at - 1));
    for (int k = 0; k < count; ++k)
      if (type_name_at(text, n, q, names[k])) return true;
  }
  return false;
}

}  // namespace

// 'extract_dict_text()' - copy of [start, end) with a NUL after it.
owned_text extract_dict_text(const unsigned char *data, std::int64_t start, std::int64_t end,
                             std::int64_t *out_len) {
  if (out_len) *out_len = 0;
  if (start < 0 || start >= end) return nullptr;
  owned_text copy = copy_bytes(data + start, end - start);
  if (copy && out_len) *out_len = end - start;
  return copy;
}

// 'extract_dict_at()' - copy of the balanced dictionary that opens at pos.
//
// Only "<<" and ">>" count: strings are not recognised, so a ">>" inside a
// literal string closes a level, and the ">" ending a hex string pairs with
// a ">" right after it.
text_copy extract_dict_at(const unsigned char *data, std::int64_t n, std::int64_t pos) {
  if (pos < 0 || pos + 1 >= n || data[pos] != '<' || data[pos + 1] != '<') return {};

  int depth = 0;
  std::int64_t q = pos;
  while (q < n) {
    unsigned char c = data[q];
    if (c == '<') {
      if (q + 1 >= n) return {};
      if (data[q + 1] == '<') {
        ++depth;
        q += 2;
      } else {
        ++q;
      }
    } else if (c == '>') {
      if (q + 1 >= n) return {};
      if (data[q + 1] == '>') {
        q += 2;
        if (--depth == 0) {
          text_copy copy{copy_bytes(data + pos, q - pos), 0};
          if (copy) copy.len = q - pos;
          return copy;
        }
      } else {
        ++q;
      }
    } else {
      ++q;
    }
  }
  // Ran out of data with the dictionary still open.
  return {};
}

// 'has_type()' - 1 if a top-level /Type entry has the value /type_name.
//
// Every later search resumes after the previous /Type with a depth of 0, so
// from the second pass on a nested dictionary's /Type also counts.
int has_type(const unsigned char *written, std::int64_t written_len, const char *type_name) {
  const decoded_text d(written, written_len);
  const unsigned char *text = d.data();
  const std::int64_t n = d.len();
  if (!spelled(text, n, type_name) || !may_have_type(text, n, &type_name, 1)) return 0;
  std::int64_t p = find_name_top(text, n, 0, n, "Type");
  while (p != -1) {
    if (type_name_at(text, n, value_after_type(text, n, p), type_name)) return 1;
    p = find_name_top(text, n, p + 1, n, "Type");
  }
  return 0;
}

// 'check_dict_type()' - the kind of a dictionary: catalog, page tree node,
// page or other. "Pages" is tried before "Page". Names are compared decoded.
int check_dict_type(const unsigned char *written, std::int64_t written_len) {
  const decoded_text d(written, written_len);
  const unsigned char *text = d.data();
  const std::int64_t n = d.len();
  // The kinds that count follow a /Type in the text; most texts have none.
  static constexpr const char *kinds[] = {"Catalog", "Pages", "Page"};
  if (!may_have_type(text, n, kinds, 3)) return dict_other;
  std::int64_t p = find_name_top(text, n, 0, n, "Type");
  while (p != -1) {
    std::int64_t q = value_after_type(text, n, p);
    if (q + 1 < n && text[q] == '/') {
      if (type_name_at(text, n, q, "Catalog")) return dict_catalog;
      if (type_name_at(text, n, q, "Pages")) return dict_pages;
      if (type_name_at(text, n, q, "Page")) return dict_page;
    }
    p = find_name_top(text, n, p + 1, n, "Type");
  }
  return dict_other;
}

}  // namespace quire
