// The complete output text of every input object of the linearized file.
#pragma once

#include "analyze/run_state.h"
#include "write/output_plan.h"

namespace quire {

// 'build_object_texts()' - fill the text (rec) of every input object of the
// plan, from "N 0 obj" to the line break after "endobj".
//
// run (in): the analysed document; plan (in/out): entries and numbering in,
// their texts out. The page tree nodes are built here too; the linearization
// dictionary and the hint stream are left to their own builders.
//
// The page tree root and the plan's page tree nodes list what the plan's tree
// gives them, and every page's /Parent names its node; the input's other page
// tree nodes become empty nodes. The catalog
// names the root and keeps its other entries; a page gets the /Resources,
// /MediaBox, /CropBox and /Rotate it inherits written into its own
// dictionary. References are renumbered everywhere except inside stream data,
// which is written unchanged from where it stands in run.input_buf (which
// must outlive the plan). Each text is sized to fit.
void build_object_texts(const run_state &run, output_plan &plan);

}  // namespace quire
