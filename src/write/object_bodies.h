// The complete output text of every object of the linearized file.
#pragma once

#include "analyze/run_state.h"
#include "write/output_state.h"

namespace quire {

// 'build_object_texts()' - fill out_recs (total_size entries, indexed by new
// number) with the text of every object of the table, from "N 0 obj" to the
// line break after "endobj".
//
// run (in): the analysed document; out (in/out): the numbering of
// build_page_groups in, out_recs out. Entries 0, lin_num (the linearization
// dictionary) and hint_number(out) (the hint stream) stay empty.
//
// The page tree root becomes one node that lists all pages, and every page's
// /Parent names it; the other page tree nodes become empty nodes. The catalog
// names the root and keeps its other entries; a page gets the /Resources,
// /MediaBox, /CropBox and /Rotate it inherits written into its own
// dictionary. References are renumbered everywhere except inside stream data,
// which is written unchanged from where it stands in run.input_buf (which
// must outlive out_recs). Each text is sized to fit.
void build_object_texts(run_state &run, output_state &out);

}  // namespace quire
