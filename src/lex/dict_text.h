// Copies of dictionary text and their classification by /Type.
#pragma once

#include <cstdint>
#include <memory>

namespace quire {

// An owned copy of input bytes; null when there is none. A NUL follows the
// copy, but it is no end mark: a text may hold NUL bytes of its own (a
// literal string may hold any byte), so its length always travels with it.
using owned_text = std::unique_ptr<char[]>;

// A copied text and its length.
struct text_copy {
  owned_text bytes;  // null when there is no text
  std::int64_t len = 0;

  explicit operator bool() const { return bytes != nullptr; }
  const unsigned char *data() const {
    return reinterpret_cast<const unsigned char *>(bytes.get());
  }
};

// The kind of a dictionary by its top-level /Type entry.
enum dict_type : int { dict_other = 0, dict_page = 1, dict_pages = 2, dict_catalog = 3 };

// 'extract_dict_text()' - copy of [start, end) with a NUL after it, and its
// length in *out_len; null and 0 when start is negative or not below end.
owned_text extract_dict_text(const unsigned char *data, std::int64_t start, std::int64_t end,
                             std::int64_t *out_len);

// 'extract_dict_at()' - copy of the balanced dictionary that opens with "<<" at
// pos (every "<<" and ">>" counts, strings are not recognised), or an empty
// text_copy.
text_copy extract_dict_at(const unsigned char *data, std::int64_t n, std::int64_t pos);

// 'has_type()' - 1 if a top-level /Type entry has the value /type_name.
// Names are compared decoded (decode_names): /Ty#70e /X#52ef is /Type /XRef.
int has_type(const unsigned char *text, std::int64_t n, const char *type_name);

// 'check_dict_type()' - dict_page, dict_pages, dict_catalog or dict_other,
// names compared decoded as for has_type.
int check_dict_type(const unsigned char *text, std::int64_t n);

}  // namespace quire
