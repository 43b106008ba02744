// One entry per object number without cross-reference data: the last
// definition in table order wins, as an incremental update (ISO 32000-1,
// 7.5.6) stands after what it replaces.
#include "analyze/choose_definitions.h"
#include "analyze/obj_table.h"

namespace quire {

// 'dedup_objects()' - keep only the last entry of each object number.
void dedup_objects(obj_list &table) { (void)choose_definitions(table, nullptr, 0, xref_data{}); }

}  // namespace quire
