/*
 * Turns the report of a finished run into text for the user. run_notes() builds the lines, taking
 * the list of repairs from repairs() and the compact page list from page_numbers_text(). The
 * functions share no state and print nothing; they only read the report and return strings.
 */
#include "run_notes.h"

#include "name_text.h"

namespace quire_cli {

std::vector<std::string> repairs(const quire::run_report &report) {
  std::vector<std::string> r;
  if (report.xref == quire::xref_repair::missing) r.push_back("a missing cross-reference table");
  if (report.xref == quire::xref_repair::broken) r.push_back("a broken cross-reference table");
  if (report.scanned_objects > 0)
    r.push_back(std::to_string(report.scanned_objects) + (report.scanned_objects == 1 ? " object" : " objects") +
                " found by scanning");
  if (report.cut_short) r.push_back("a cut file");
  return r;
}

std::string page_numbers_text(const std::vector<std::int32_t> &pages) {
  constexpr std::size_t shown_ranges = 10;
  std::vector<std::string> ranges;
  std::size_t shown_pages = 0;
  // Each pass takes one run of consecutive numbers, from i to j, and goes on after it. A repeated
  // number does not extend a run but starts a new one.
  for (std::size_t i = 0; i < pages.size() && ranges.size() < shown_ranges;) {
    std::size_t j = i;
    while (j + 1 < pages.size() && pages[j + 1] == pages[j] + 1) ++j;
    ranges.push_back(j == i ? std::to_string(pages[i]) : std::to_string(pages[i]) + "-" + std::to_string(pages[j]));
    shown_pages += j - i + 1;
    i = j + 1;
  }
  // Counts pages, not ranges: of twelve pages with gaps between them, ten are listed and "2 more"
  // follows as the last item.
  if (shown_pages < pages.size()) ranges.push_back(std::to_string(pages.size() - shown_pages) + " more");
  std::string text = pages.size() == 1 ? "page " : "pages ";
  for (std::size_t k = 0; k < ranges.size(); ++k) {
    if (k > 0) text += k + 1 == ranges.size() ? " and " : ", ";
    text += ranges[k];
  }
  return text;
}

std::string run_notes(const std::string &input, const std::string &output, const quire::run_report &report) {
  // Names are escaped before they enter the notes, so a line feed inside a file name cannot break
  // a note into two lines.
  const std::string in = "'" + terminal_text(input) + "'", out = "'" + terminal_text(output) + "'";
  std::string notes;
  if (const std::vector<std::string> done = repairs(report); !done.empty()) {
    notes += in + ": repaired";
    for (std::size_t k = 0; k < done.size(); ++k) notes += (k == 0 ? ": " : ", ") + done[k];
    notes += "\n";
  }
  if (report.replaced_pages > 0)
    notes += in + ": " + std::to_string(report.replaced_pages) + " of " + std::to_string(report.page_count) +
             (report.page_count == 1 ? " page" : " pages") + " could not be read (" +
             page_numbers_text(report.replaced_page_numbers) + "); " +
             (report.replaced_pages == 1 ? "it is an empty page" : "they are empty pages") + " in " + out + "\n";
  if (report.signatures_invalidated)
    notes += in + " is signed: its signatures are no longer valid in " + out + "\n";
  return notes;
}

}  // namespace quire_cli
