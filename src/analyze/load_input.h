// Loading the input file of a run whole: read into memory, or mapped.
#pragma once

#include "analyze/run_state.h"

namespace quire {

// 'load_input()' - the file at run.input_path in run.input_buf (input_len
// bytes and one NUL byte after them), read or mapped, and run.input_len.
// run: input_path (in); input_buf, input_len, input_mode (out).
// Returns false with the message set when the file cannot be opened, sized,
// held in memory or read; the file is closed on every path.
bool load_input(run_state &run);

}  // namespace quire
