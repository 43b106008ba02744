// The check of quire_check: the file's size and its first 1023 bytes hold a
// linearization dictionary whose /L is the size.
#pragma once

#include <cstdint>

namespace quire {

// 'find_first_object()' - the position of the "obj" of the first object
// header in buf[0, n) with an object number above 0, searched from offset 5
// on, or -1. The keyword must have at least one byte after it.
std::int64_t find_first_object(const unsigned char *buf, std::int64_t n);

// 'check_header()' - 1 when input_path passes, with the error text emptied;
// 0 with the message of the first failed test. Never throws.
int check_header(const char *input_path);

}  // namespace quire
