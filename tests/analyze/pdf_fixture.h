// A small builder of PDF fixtures for the analysis tests, and a way to run
// the analysis over bytes held in a string.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyze/run_state.h"
#include "support/test_support.h"

namespace quire_test {

// Objects are written in the order of the calls; no cross-reference data is
// needed, since the analysis finds objects by scanning.
struct pdf_builder {
  std::string bytes = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";

  // "N 0 obj\n<body>\nendobj\n"
  pdf_builder &obj(long num, const std::string &body);
  // "N 0 obj\n<dict>\nstream\n<data>\nendstream\nendobj\n"
  pdf_builder &stream(long num, const std::string &dict, const std::string &data);
  pdf_builder &raw(const std::string &text);
  // "trailer\n<< entries >>\nstartxref\n0\n%%EOF\n"
  pdf_builder &trailer(const std::string &entries);
  const std::string &str() const { return bytes; }
};

// A catalog (1), a page tree root (2) with the given kids text, and the
// trailer is left to the caller. For tests that only vary the pages.
pdf_builder catalog_and_root(const std::string &kids, const std::string &root_extra = "");

// The result of analysing one input file.
struct analysis {
  std::unique_ptr<temp_dir> dir;
  std::unique_ptr<std::string> path;  // on the heap: the run points into them
  std::unique_ptr<std::string> out_path;
  bool ok = false;
  std::string error;  // quire::g_err after the run
  std::unique_ptr<quire::run_state> run;

  const quire::obj_entry *entry(long num) const;
  // used_by of object num, or an empty list when it is missing.
  std::vector<std::int32_t> used_by(long num) const;
  std::vector<std::int64_t> pages() const;
};

// 'analyze_bytes()' - write the bytes to a temporary file and analyse it.
analysis analyze_bytes(const std::string &pdf, const quire::run_options &options = {});
// 'analyze_path()' - analyse an existing file.
analysis analyze_path(const std::string &path, const quire::run_options &options = {});

// 'scan()' - the object table of the bytes after scan_objects (and dedup).
quire::obj_list scan(const std::string &bytes, bool dedup = false);

}  // namespace quire_test
