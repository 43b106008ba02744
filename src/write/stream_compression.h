// Compressing the streams that the input left without a filter, when the
// command asks for it (run_options::compress_streams).
#pragma once

#include "analyze/run_state.h"
#include "write/output_plan.h"

namespace quire {

// 'compress_unfiltered_streams()' - every stream object of the plan whose
// dictionary has no /Filter, no /DecodeParms and no /F (external data), and
// that is not XMP metadata (/Type /Metadata, which stays readable as it
// is), gets its data compressed with /FlateDecode when that makes it
// smaller: its dictionary then has the other entries as they were, then
// /Length and /Filter. Runs after the object texts are built, on several
// threads when there is much to compress. Throws std::bad_alloc when the
// heap runs out.
void compress_unfiltered_streams(const run_state &run, output_plan &plan);

}  // namespace quire
