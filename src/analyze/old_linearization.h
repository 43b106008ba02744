// What an earlier linearization left in the input: its linearization
// dictionaries and the hint streams they point at. Written again, they would
// stand in the new file as objects nobody uses, a second /Linearized
// dictionary among them, and the file would grow with every pass.
#pragma once

#include "analyze/obj_table.h"

namespace quire {

// 'mark_old_linearization()' - set old_linearization on every entry whose
// dictionary has a top-level /Linearized key, and on the object that stands
// at the offset of such a dictionary's /H array (its hint stream). input,
// len: the run's input, whose offsets /H gives.
void mark_old_linearization(obj_list &table, const unsigned char *input, std::int64_t len);

}  // namespace quire
