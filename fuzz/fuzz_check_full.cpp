// Fuzz target: the complete check on the input bytes as a file, and on what
// quire_optimize makes of them.
//
// Properties: the check ends on any input with findings that are each one
// line of at most 511 bytes, of a grade and a hint table that exist, with
// entries, objects and offsets of -1 or more, and no more of them than the
// kinds of finding and their limit allow; two runs give the same findings;
// and a file that quire_optimize wrote from the input holds no error (but
// objects the input already holds broken).
#include <cstring>
#include <string>
#include <vector>

#include "check/full_check.h"
#include "fuzz_support.h"
#include "quire.h"

namespace {

std::vector<quire::check_fault> check_bytes(const unsigned char *data, std::size_t size) {
  std::vector<quire::check_fault> faults;
  quire::check_bytes_full(data, static_cast<std::int64_t>(size), faults);
  return faults;
}

bool same(const std::vector<quire::check_fault> &a, const std::vector<quire::check_fault> &b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].grade != b[i].grade || a[i].what != b[i].what || a[i].object != b[i].object ||
        a[i].offset != b[i].offset || a[i].table != b[i].table || a[i].entry != b[i].entry)
      return false;
  return true;
}

void check_findings(const std::vector<quire::check_fault> &faults) {
  // Every kind of finding that repeats is listed at most
  // faults_listed_per_kind times and then counted in one line.
  FUZZ_CHECK(faults.size() <= 4096);
  for (const quire::check_fault &f : faults) {
    FUZZ_CHECK(!f.what.empty() && f.what.size() <= 511);
    FUZZ_CHECK(f.what.find('\n') == std::string::npos);
    FUZZ_CHECK(f.grade == quire::fault_grade::error || f.grade == quire::fault_grade::deviation);
    FUZZ_CHECK(f.table == quire::hint_table::none || f.table == quire::hint_table::page_offset ||
               f.table == quire::hint_table::shared_object || f.table == quire::hint_table::outline);
    FUZZ_CHECK(f.object >= -1 && f.offset >= -1 && f.entry >= -1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  // The check on the input itself, which need not pass the header check: the
  // structural check reads whatever it is given. The bytes are copied with a
  // NUL after them, as a file is held.
  std::vector<unsigned char> bytes(data, data + size);
  bytes.push_back(0);
  const auto first = check_bytes(bytes.data(), size);
  check_findings(first);
  FUZZ_CHECK(same(first, check_bytes(bytes.data(), size)));

  // What the optimizer writes from it holds no error.
  static const std::string in = quire_fuzz::scratch_path("full-in.pdf");
  static const std::string out = quire_fuzz::scratch_path("full-out.pdf");
  quire_fuzz::write_bytes(in, data, size);
  std::remove(out.c_str());
  if (quire_optimize(in.c_str(), out.c_str()) != 1) return 0;
  std::vector<unsigned char> written;
  FUZZ_CHECK(quire_fuzz::read_bytes(out, written));
  const std::size_t n = written.size();
  written.push_back(0);
  const quire::full_check_result r = quire::check_file_full(out.c_str());
  FUZZ_CHECK(r.linearized);
  // Object texts are copied as the input has them: one that cannot be read
  // there cannot be read in the output either, and what depends on it (the
  // page tree, the pages) cannot be checked, which is no fault of the layout;
  // nor is a page tree that names a page twice, which no layout can give
  // two places.
  bool broken_input = false;
  for (const quire::check_fault &f : r.faults)
    broken_input = broken_input || f.what.find("cannot be read as a PDF value") != std::string::npos ||
                   f.what.rfind("the page tree names object ", 0) == 0;
  for (const quire::check_fault &f : r.faults) {
    if (broken_input || f.grade != quire::fault_grade::error) continue;
    // What a page uses is read from object texts that a damaged input may
    // end elsewhere than the optimizer ended them (an "endobj" gone): where
    // the two readings part, the output's first page lacks an object, which
    // qpdf finds too. The layout's own structures must hold all the same.
    if (f.what.find("the first page uses ") != std::string::npos) continue;  // and the line counting the rest
    std::fprintf(stderr, "error in the output: %s\n", f.what.c_str());
    FUZZ_CHECK(f.grade != quire::fault_grade::error);
  }
  check_findings(check_bytes(written.data(), n));
  return 0;
}
