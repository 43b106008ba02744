/*
 * Names hint tables for messages and ends a fault list by turning the counts kept by room() into
 * summary lines.
 */
#include "check/check_fault.h"

#include "core/format_text.h"

namespace quire {

const char *hint_table_name(hint_table t) {
  switch (t) {
    case hint_table::page_offset:
      return "page offset";
    case hint_table::shared_object:
      return "shared object";
    case hint_table::outline:
      return "outline";
    case hint_table::none:
      break;
  }
  return "";
}

void fault_list::close() {
  // With 20 findings of a kind, 16 were listed and the line says 4 more.
  for (const kind_count &k : kinds)
    if (k.count > faults_listed_per_kind)
      add(k.grade, format_text("%ld more of the kind above: %s", static_cast<long>(k.count - faults_listed_per_kind),
                               k.kind));
  kinds.clear();
}

}  // namespace quire
