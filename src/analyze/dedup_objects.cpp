// One entry per object number: the last definition in table order wins, as an
// incremental update (ISO 32000-1, 7.5.6) stands after what it replaces.
#include <unordered_map>
#include <vector>

#include "analyze/obj_table.h"

namespace quire {

// 'dedup_objects()' - keep only the last entry of each object number.
//
// Nothing changes when the largest number exceeds max_object_num: the
// duplicates stay and the output side refuses the document.
void dedup_objects(obj_list &table) {
  const std::size_t count = table.entries.size();
  if (count == 0) return;
  const std::int64_t m = max_object_number(table);
  if (m > max_object_num) return;

  // For every number, the index of its last entry. A slot array when the
  // numbers are dense, a map when a few large numbers would make it big.
  std::vector<std::int32_t> last_slot;
  std::unordered_map<std::int64_t, std::int32_t> last_map;
  const bool dense = m <= 16 * static_cast<std::int64_t>(count) + 65536;
  if (dense) {
    last_slot.assign(static_cast<std::size_t>(m) + 1, -1);
  } else {
    last_map.reserve(count);
  }
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t n = table.entries[i].num;
    if (dense)
      last_slot[static_cast<std::size_t>(n)] = static_cast<std::int32_t>(i);
    else
      last_map[n] = static_cast<std::int32_t>(i);
  }

  // Move the kept entries down, in their order; the dropped ones' texts go
  // with the entries they are overwritten by or erased with.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t n = table.entries[i].num;
    std::int32_t last = dense ? last_slot[static_cast<std::size_t>(n)] : last_map[n];
    if (last != static_cast<std::int32_t>(i)) continue;
    if (kept != i) table.entries[kept] = std::move(table.entries[i]);
    ++kept;
  }
  table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(kept),
                      table.entries.end());
  table.indexed = false;
}

}  // namespace quire
