// What the quire command says about a run that succeeded but repaired or gave
// something up: damage it repaired, pages that could not be read and were
// written as empty pages, and the signatures of a signed file that the
// rewrite invalidated.
#pragma once

#include <string>
#include <vector>

#include "core/run_options.h"

namespace quire_cli {

// 'repairs()' - what the run repaired, each in a few words ("a broken
// cross-reference table", "12 objects found by scanning", "a cut file"); none
// for a sound input.
std::vector<std::string> repairs(const quire::run_report &report);

// 'page_numbers_text()' - "page 3", "pages 3 and 7", "pages 2-4, 9 and 12":
// rising numbers, runs written as ranges, at most 10 ranges and then how many
// pages more.
std::string page_numbers_text(const std::vector<std::int32_t> &pages);

// 'run_notes()' - one line for each thing the run repaired or gave up in
// linearizing input into output (both as the user named them), without the
// "quire: " in front, each ended by a line feed; "" when there is nothing to
// say.
std::string run_notes(const std::string &input, const std::string &output, const quire::run_report &report);

}  // namespace quire_cli
