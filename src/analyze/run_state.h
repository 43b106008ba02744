// The state of one quire_optimize run, owned by the run frame from the
// argument check to the end of the call.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "analyze/catalog_reach.h"
#include "analyze/input_encryption.h"
#include "analyze/obj_table.h"
#include "analyze/reference_memo.h"
#include "core/file_bytes.h"
#include "core/run_options.h"

namespace quire {

inline constexpr std::int32_t max_pages = 262144;

struct run_state {
  const char *input_path = nullptr;   // caller's, never freed
  const char *output_path = nullptr;  // caller's, never freed
  run_options options;
  run_report report;  // what the caller is told after success

  file_bytes input_buf;  // the whole input and one NUL byte
  std::int64_t input_len = 0;
  unsigned input_mode = 0666;  // the input's permission bits, for a new output

  obj_list table;
  // Object numbers that the file's cross-reference data marks free (in a
  // section found right in every entry): none of them has a definition in
  // the table, and a reference to one names no object. Rising; see
  // is_free_number.
  std::vector<std::int64_t> free_numbers;
  // The newest trailer (or cross-reference stream dictionary) that the
  // cross-reference data leads to, in input_buf; -1 when there is none.
  std::int64_t trailer_pos = -1;
  std::int64_t trailer_len = 0;
  // The input held an object stream or a cross-reference stream.
  bool had_compressed_objects = false;
  // An encrypted input: how to write its objects encrypted again.
  input_encryption encryption;

  std::vector<std::int64_t> page_list;  // page object numbers in document order
  std::int32_t page_count = 0;

  obj_entry *catalog_entry = nullptr;  // into table, not owned
  obj_entry *pages_root = nullptr;     // into table, not owned

  catalog_reach reach;  // what the catalog's entries reach, by entry index of table
  reference_memo refs;  // the references of the texts the walks read, by entry index of table
};

// 'is_free_number()' - whether the file's cross-reference data marks n free.
inline bool is_free_number(const run_state &run, std::int64_t n) {
  return std::binary_search(run.free_numbers.begin(), run.free_numbers.end(), n);
}

}  // namespace quire
