// The state of one quire_optimize run, owned by the run frame from the
// argument check to the end of the call.
#pragma once

#include <cstdint>
#include <vector>

#include "analyze/catalog_reach.h"
#include "analyze/obj_table.h"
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

  std::vector<std::int64_t> page_list;  // page object numbers in document order
  std::int32_t page_count = 0;

  obj_entry *catalog_entry = nullptr;  // into table, not owned
  obj_entry *pages_root = nullptr;     // into table, not owned

  catalog_reach reach;  // what the catalog's entries reach, by entry index of table
};

}  // namespace quire
