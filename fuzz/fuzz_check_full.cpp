// Fuzz target: the complete check on the input bytes as a file, and on what
// quire_optimize makes of them.
//
// Properties: the check ends on any input with findings that are each one
// line of at most 511 bytes, of a grade and a hint table that exist, with
// entries, objects and offsets of -1 or more, and no more of them than the
// kinds of finding and their limit allow; two runs give the same findings;
// and a file that quire_optimize wrote from the input holds no error in the
// structures the optimizer makes itself (cross-reference sections, /H, /T,
// the hint stream).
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
  // The output's own bookkeeping holds whatever the input was: its
  // cross-reference sections on the objects they name, /H on its hint
  // stream, /T on its main section, hint tables that decode and read whole,
  // nothing newer than its first-page section. What depends on reading the
  // document (its page tree, what each page uses) is left out: a damaged
  // input may be read in more than one way (a node whose /Type says /Page, an
  // object whose "endobj" is gone), and where the optimizer read it another
  // way than readers do, qpdf finds the same fault in the output.
  static const char *const own_structures[] = {
      "cross-reference section's entry for object", "names index",      "/H gives",
      "/T is",                                      "the hint stream (", "hint table ends",
      "hint table's header item",                   "the file was changed after it was linearized",
      "no cross-reference section follows",         "outside the file of",
  };
  for (const quire::check_fault &f : r.faults) {
    if (f.grade != quire::fault_grade::error) continue;
    for (const char *own : own_structures) {
      if (f.what.find(own) == std::string::npos) continue;
      std::fprintf(stderr, "error in the output: %s\n", f.what.c_str());
      FUZZ_CHECK(f.what.find(own) == std::string::npos);
    }
  }
  check_findings(check_bytes(written.data(), n));
  return 0;
}
