// The check of quire_check: the file's size and its first 1023 bytes hold a
// linearization dictionary whose /L is the size.
#pragma once

namespace quire {

// 'check_header()' - 1 when input_path passes, with the error text emptied;
// 0 with the message of the first failed test. Never throws.
int check_header(const char *input_path);

}  // namespace quire
