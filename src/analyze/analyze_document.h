// The analysis half of a quire_optimize run.
#pragma once

#include "analyze/run_state.h"

namespace quire {

// 'analyze_document()' - check the paths, load the input, refuse encrypted
// input, build the object table (object streams expanded, one entry per
// number), choose the catalog, list the pages with their indexes, mark
// in every object's used_by the pages that use it, and walk what the
// catalog's entries reach.
// run: input_path, output_path (in); input_buf, input_len, table,
// page_list, page_count, catalog_entry, pages_root, reach (out).
// Returns true on success. On failure the run's holdings are released, one
// message is set with set_error and false is returned. No exception leaves it
// for lack of memory: that fails the run with its own message.
bool analyze_document(run_state &run);

// 'release_run()' - free everything the run holds (the paths stay).
void release_run(run_state &run);

}  // namespace quire
