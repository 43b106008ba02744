/*
 * Turns a run report into text, quoting both names only after terminal_text has processed them.
 */
#include "run_notes.h"

#include "name_text.h"

namespace quire_cli {

std::string run_notes(const std::string &input, const std::string &output, const quire::run_report &report) {
  const std::string in = "'" + terminal_text(input) + "'", out = "'" + terminal_text(output) + "'";
  std::string notes;
  // "page" or "pages" follows page_count, the ending follows replaced_pages: 1 of 3 gives "1 of 3
  // pages could not be read; it is an empty page".
  if (report.replaced_pages > 0)
    notes += in + ": " + std::to_string(report.replaced_pages) + " of " + std::to_string(report.page_count) +
             (report.page_count == 1 ? " page" : " pages") + " could not be read; " +
             (report.replaced_pages == 1 ? "it is an empty page" : "they are empty pages") + " in " + out + "\n";
  // Tested separately, so both notes can appear.
  if (report.signatures_invalidated)
    notes += in + " is signed: its signatures are no longer valid in " + out + "\n";
  return notes;
}

}  // namespace quire_cli
