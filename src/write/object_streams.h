// The object streams of the output (ISO 32000-1, 7.5.7): the texts of the
// objects an object stream holds, packed after an index of their numbers and
// offsets, and compressed with /FlateDecode.
#pragma once

#include "write/output_plan.h"

namespace quire {

// 'build_object_streams()' - the text of every object_stream entry of the
// plan from the texts of the entries it holds (which must be built: what
// their stream holds of each). Object streams are compressed on several threads
// when there is much to compress. Throws std::bad_alloc when the heap runs
// out.
void build_object_streams(output_plan &plan);

}  // namespace quire
