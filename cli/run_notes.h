// What the quire command says about a run that succeeded but gave something
// up: pages that could not be read and were written as empty pages, and the
// signatures of a signed file that the rewrite invalidated.
#pragma once

#include <string>

#include "core/run_options.h"

namespace quire_cli {

// 'run_notes()' - one line for each thing the run gave up in linearizing
// input into output (both as the user named them), without the "quire: " in
// front, each ended by a line feed; "" when there is nothing to say.
std::string run_notes(const std::string &input, const std::string &output, const quire::run_report &report);

}  // namespace quire_cli
