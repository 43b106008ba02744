// The readers of one cross-reference section, classic table or stream, used
// by read_xref.
#pragma once

#include <cstdint>
#include <string>

#include "xref/xref_data.h"

namespace quire {

struct section_reader {
  const unsigned char *t = nullptr;
  std::int64_t len = 0;
  xref_data &x;
  std::int64_t entry_budget = 0;  // entries all sections may still give

  // 'fault()' - record a fault about section s (its index).
  void fault(xref_severity severity, std::int32_t s, std::int64_t offset, std::int64_t object,
             std::string what) {
    x.faults.push_back({severity, offset, object, s, std::move(what)});
  }
};

// 'read_table_section()' - the classic table whose "xref" keyword is at
// s.start: its subsections, entries and trailer. s is x.sections[index].
void read_table_section(section_reader &r, std::int32_t index);

// 'read_stream_section()' - the cross-reference stream whose object header
// is at s.start.
void read_stream_section(section_reader &r, std::int32_t index);

// 'format_text()' - printf into a std::string (at most 511 bytes).
std::string format_text(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace quire
