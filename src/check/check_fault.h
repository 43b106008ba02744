// One finding of the complete check: what is wrong and where.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quire {

enum class fault_grade : std::uint8_t {
  error,      // what a viewer follows leads to wrong bytes, or the file is not linearized
  deviation,  // the file departs from ISO 32000-1 in a way viewers tolerate
};

// The hint tables a finding can concern (ISO 32000-1, F.4).
enum class hint_table : std::uint8_t { none, page_offset, shared_object, outline };

struct check_fault {
  fault_grade grade = fault_grade::error;
  std::string what;           // one line, no final full stop
  std::int64_t object = -1;   // the object number it concerns, or -1
  std::int64_t offset = -1;   // the byte offset it concerns, or -1
  hint_table table = hint_table::none;
  std::int64_t entry = -1;    // the entry of that table (a page, a shared object group), or -1
};

// 'hint_table_name()' - "page offset", "shared object", "outline", or "".
const char *hint_table_name(hint_table t);

// Findings of one kind listed one by one before the rest is only counted.
inline constexpr int faults_listed_per_kind = 16;

// A list of findings with the helpers that add to it.
struct fault_list {
  std::vector<check_fault> faults;

  // Findings that repeat across many entries (an entry per object, per
  // page) are listed up to faults_listed_per_kind times each; the rest is
  // counted, and 'close()' adds one line that says how many more there are.
  struct kind_count {
    const char *kind;  // the kind's description, which closes the list
    fault_grade grade;
    std::int64_t count;
  };
  std::vector<kind_count> kinds;

  // 'room()' - count one finding of kind; true while it is to be listed.
  bool room(const char *kind, fault_grade grade) {
    for (kind_count &k : kinds)
      if (k.kind == kind) return ++k.count <= faults_listed_per_kind;
    kinds.push_back({kind, grade, 1});
    return true;
  }

  // 'close()' - the lines of the kinds counted past their list.
  void close();

  void add(fault_grade grade, std::string what, std::int64_t object = -1, std::int64_t offset = -1,
           hint_table table = hint_table::none, std::int64_t entry = -1) {
    faults.push_back({grade, std::move(what), object, offset, table, entry});
  }
  void error(std::string what, std::int64_t object = -1, std::int64_t offset = -1,
             hint_table table = hint_table::none, std::int64_t entry = -1) {
    add(fault_grade::error, std::move(what), object, offset, table, entry);
  }
  void deviation(std::string what, std::int64_t object = -1, std::int64_t offset = -1,
                 hint_table table = hint_table::none, std::int64_t entry = -1) {
    add(fault_grade::deviation, std::move(what), object, offset, table, entry);
  }
};

}  // namespace quire
