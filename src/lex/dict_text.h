// Copies of dictionary text and their classification by /Type.
#pragma once

#include <cstdint>
#include <memory>

namespace quire {

// An owned, NUL-terminated copy of input bytes; null when there is none.
using owned_text = std::unique_ptr<char[]>;

// The kind of a dictionary by its top-level /Type entry.
enum dict_type : int { dict_other = 0, dict_page = 1, dict_pages = 2, dict_catalog = 3 };

// 'extract_dict_text()' - copy of [start, end) with a NUL after it, and its
// length in *out_len; null and 0 when start is negative or not below end.
owned_text extract_dict_text(const unsigned char *data, std::int64_t start, std::int64_t end,
                             std::int64_t *out_len);

// 'extract_dict_at()' - copy of the balanced dictionary that opens with "<<" at
// pos (every "<<" and ">>" counts, strings are not recognised), or null.
owned_text extract_dict_at(const unsigned char *data, std::int64_t n, std::int64_t pos);

// 'has_type()' - 1 if a top-level /Type entry has the value /type_name.
int has_type(const unsigned char *text, std::int64_t n, const char *type_name);

// 'check_dict_type()' - dict_page, dict_pages, dict_catalog or dict_other.
int check_dict_type(const unsigned char *text, std::int64_t n);

}  // namespace quire
