// The run of the optimizer with a caller's choices: what quire_optimize does
// with the defaults, and what the command does with its options.
#pragma once

#include "core/run_options.h"

namespace quire {

// 'optimize_file()' - linearize input_path into output_path as options say.
// Returns true on success with the error text cleared, and *report (when
// not null) telling what the run did that the caller should hear of (pages
// replaced, signatures given up); false with the error text set
// (quire_last_error() reads it) and *report untouched. Never throws.
bool optimize_file(const char *input_path, const char *output_path, const run_options &options,
                   run_report *report = nullptr);

}  // namespace quire
