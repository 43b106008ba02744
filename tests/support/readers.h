// What other PDF readers see in a file, for tests that judge quire's output
// by them: qpdf's page count and the problems its check reports, poppler's
// page boxes, text and fonts, and whether poppler can draw every page. Each
// is a black box run as a command; a test asks tool_available first.
#pragma once

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace quire_test {

// 'qpdf_page_count()' - the number of pages qpdf lists in the file's page
// tree (a damaged file that qpdf repairs counts too; the root's /Count,
// which --show-npages gives, is not trusted; a page whose content list qpdf
// stops at counts as listed), or -1 when qpdf lists none and fails.
inline int qpdf_page_count(const std::string &path) {
  auto r = run_command("qpdf --show-pages " + shell_quote(path) + " 2>/dev/null");
  if (r.status != 0 && r.status != 3 && r.out.rfind("page ", 0) != 0) return -1;
  int pages = 0;
  for (std::size_t at = 0; at < r.out.size();) {
    if (r.out.compare(at, 5, "page ") == 0) ++pages;
    const std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return pages;
}

// What qpdf --check says of a file: its exit status (0 clean, 2 errors, 3
// warnings) and its problems, errors and warnings alike, each without the
// file name, without the page it is found on, and with every number read as
// N (objects, offsets and lengths differ between an input and its rewritten
// form); the errors also apart. qpdf reports a problem of a page's content
// as an error or as a warning depending on how the page names it, so a
// problem counts whichever it is.
struct qpdf_report {
  int status = -1;
  std::vector<std::string> problems;
  std::vector<std::string> errors;

  // 'has()' - whether the report holds the problem.
  bool has(const std::string &p) const {
    for (const std::string &q : problems)
      if (q == p) return true;
    return false;
  }
};

inline qpdf_report qpdf_check(const std::string &path) {
  qpdf_report rep;
  auto r = run_command("qpdf --check " + shell_quote(path), true);
  rep.status = r.status;
  static const std::regex number(R"(\d+)");
  // An object read from an object stream is named with it; in a rewritten
  // file the same object may stand on its own.
  static const std::regex in_stream(R"( object stream N(,)?)");
  static const std::regex on_page(R"(^page N: )");
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(at, end - at);
    at = end + 1;
    const bool error = line.rfind("ERROR: ", 0) == 0;
    if (!error && line.rfind("WARNING: ", 0) != 0) continue;
    line.erase(0, error ? 7 : 9);
    for (std::size_t p = line.find(path); p != std::string::npos; p = line.find(path)) line.erase(p, path.size());
    line = std::regex_replace(std::regex_replace(std::regex_replace(line, number, "N"), in_stream, "$1"), on_page, "");
    rep.problems.push_back(line);
    if (error) rep.errors.push_back(line);
  }
  return rep;
}

// 'pdfinfo_boxes()' - the MediaBox of each page as poppler sees it,
// "WxH" in points (rounded), in page order; empty when pdfinfo cannot
// read the file.
inline std::vector<std::string> pdfinfo_boxes(const std::string &path) {
  std::vector<std::string> boxes;
  auto r = run_command("pdfinfo -f 1 -l 100000 -box " + shell_quote(path) + " 2>/dev/null");
  if (r.status != 0) return boxes;
  static const std::regex box(R"(Page +\d+ MediaBox: +(-?[\d.]+) +(-?[\d.]+) +(-?[\d.]+) +(-?[\d.]+))");
  for (auto it = std::sregex_iterator(r.out.begin(), r.out.end(), box); it != std::sregex_iterator(); ++it) {
    const double w = std::stod((*it)[3]) - std::stod((*it)[1]), h = std::stod((*it)[4]) - std::stod((*it)[2]);
    boxes.push_back(std::to_string(static_cast<long>(w + 0.5)) + "x" + std::to_string(static_cast<long>(h + 0.5)));
  }
  return boxes;
}

// 'pdfinfo_field()' - a field of pdfinfo's report (Title, Producer, ...),
// or "".
inline std::string pdfinfo_field(const std::string &path, const std::string &field) {
  auto r = run_command("pdfinfo " + shell_quote(path) + " 2>/dev/null");
  auto at = ("\n" + r.out).find("\n" + field + ":");
  if (at == std::string::npos) return "";
  auto end = r.out.find('\n', at);
  std::string v = r.out.substr(at + field.size() + 1, end - at - field.size() - 1);
  v.erase(0, v.find_first_not_of(' '));
  return v;
}

// 'pdftotext_page()' - the text poppler finds on one page (from 1).
inline std::string pdftotext_page(const std::string &path, int page) {
  const std::string p = std::to_string(page);
  return run_command("pdftotext -f " + p + " -l " + p + " " + shell_quote(path) + " - 2>/dev/null").out;
}

// 'pdffonts_list()' - poppler's list of the fonts the file uses.
inline std::string pdffonts_list(const std::string &path) {
  return run_command("pdffonts " + shell_quote(path) + " 2>/dev/null").out;
}

// 'poppler_draws_every_page()' - whether pdftoppm draws each page without
// complaint (at a small resolution).
inline bool poppler_draws_every_page(const std::string &path, const std::string &scratch) {
  auto r = run_command("pdftoppm -r 10 " + shell_quote(path) + " " + shell_quote(scratch), true);
  return r.status == 0 && r.out.find("Error") == std::string::npos;
}

}  // namespace quire_test
