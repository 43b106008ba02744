// The complete check against qpdf's: on every corpus file and on what quire
// (in both of its layouts), qpdf, mutool and Ghostscript write when they
// linearize it, 'quire check
// --full --strict' finds a fault exactly when 'qpdf --check-linearization'
// reports one, and finds an error exactly when qpdf does.
//
// qpdf prints every finding as a warning; its findings are graded here by
// what they say, as the check grades its own: an error where what a viewer
// follows leads to wrong bytes (a wrong /O, /E, /T or /H, a first page that
// does not start where the table puts it, an entry that misses its object,
// tables that cannot be read), or where the file cannot be opened or is
// not linearized at all; a deviation otherwise (counts, lengths and lists of
// the hint tables that differ from the file).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "check/full_check.h"
#include "optimize.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

enum class grade { clean, deviation, error };

const char *grade_name(grade g) { return g == grade::clean ? "clean" : g == grade::deviation ? "deviation" : "error"; }

// Files on which the two checks differ because ISO 32000-1 shows qpdf wrong,
// with the reason. A listed file must still differ, so that a stale entry
// is noticed.
const std::map<std::string, std::string> known_differences = {
    {"damaged-junk-before-header-distiller-linearized.pdf",
     "qpdf skips the bytes before %PDF- and reads every offset as counted from there; ISO 32000-1 7.5.2 puts the "
     "header at the start of the file and 7.5.4 counts offsets from its first byte, so /E, /T, /H and every "
     "cross-reference entry of this file are off by the junk's length: the file is not linearized"},
    {"gs-mutool-create-tiny-2p.pdf",
     "the page offset hint table gives the first page a length that puts the second page at offset 759, where "
     "no page object begins (ISO 32000-1 F.4.1: a page starts at item 2 of Table F.3 plus the lengths of the "
     "pages before it); qpdf reports this as a page length mismatch, a warning, where a viewer fetches the wrong "
     "bytes for the page"},
    {"gs-pdflatex-inherited-rotate-60p.pdf",
     "the page offset hint table's page lengths put every later page where no page object begins (ISO 32000-1 "
     "F.4.1, Table F.4 item 2); qpdf reports page length mismatches, warnings, where a viewer fetches the wrong "
     "bytes"},
};

// qpdf's findings that are errors in the check's sense.
const std::vector<std::regex> &qpdf_errors() {
  static const std::vector<std::regex> r = {
      std::regex(R"(first page object \(/O\) mismatch)"), std::regex(R"(first page object offset mismatch)"),
      std::regex(R"(end of first page section \(/E\) mismatch)"),
      std::regex(R"(space before first xref item \(/T\) mismatch)"), std::regex(R"(hint table length mismatch)"),
      std::regex(R"(expected = \d+; actual = )"), std::regex(R"(/N does not match)"),
      std::regex(R"(error encountered while checking linearization data)"), std::regex(R"(read_bits)"),
      std::regex(R"(file is damaged)"), std::regex(R"(expected \d+ \d+ obj)"), std::regex(R"(invalid password)"),
      std::regex(R"(no xref table entry)"), std::regex(R"(can't find startxref)"), std::regex(R"(unexpected EOF)"),
      std::regex(R"(parse error)"), std::regex(R"(EOF while reading)"), std::regex(R"(expected endobj)"),
  };
  return r;
}

struct verdict {
  grade g = grade::clean;
  std::string detail;  // the first lines that decided it
};

verdict qpdf_verdict(const std::string &path) {
  const auto r = run_command("qpdf --check-linearization " + shell_quote(path), true);
  verdict v;
  if (r.out.find("is not linearized") != std::string::npos) {
    v.g = grade::error;
    v.detail = "is not linearized";
    return v;
  }
  std::size_t from = 0;
  while (from < r.out.size()) {
    const std::size_t to = r.out.find('\n', from);
    const std::string line = r.out.substr(from, to == std::string::npos ? std::string::npos : to - from);
    from = to == std::string::npos ? r.out.size() : to + 1;
    const bool finding = line.rfind("WARNING: ", 0) == 0 ||
                         (line.rfind("qpdf: ", 0) == 0 && line.find("succeeded with warnings") == std::string::npos);
    if (!finding) continue;
    grade g = grade::deviation;
    for (const auto &e : qpdf_errors())
      if (std::regex_search(line, e)) g = grade::error;
    if (g > v.g || v.detail.empty()) v.detail = line;
    if (g > v.g) v.g = g;
  }
  if (v.g == grade::clean && r.status != 0) {
    v.g = grade::error;
    v.detail = "exit status " + std::to_string(r.status);
  }
  return v;
}

verdict quire_verdict(const std::string &path) {
  const quire::full_check_result r = quire::check_file_full(path.c_str());
  verdict v;
  if (!r.linearized) {
    v.g = grade::error;
    v.detail = "not linearized: " + r.message;
    return v;
  }
  for (const auto &f : r.faults) {
    const grade g = f.grade == quire::fault_grade::error ? grade::error : grade::deviation;
    if (g > v.g || v.detail.empty()) v.detail = f.what;
    if (g > v.g) v.g = g;
  }
  return v;
}

struct producer {
  const char *name;
  const char *tool;
  std::string (*command)(const std::string &in, const std::string &out);
};

std::string qpdf_command(const std::string &in, const std::string &out) {
  return "qpdf --linearize " + shell_quote(in) + " " + shell_quote(out) + " >/dev/null 2>&1";
}
std::string mutool_command(const std::string &in, const std::string &out) {
  return "mutool clean -l " + shell_quote(in) + " " + shell_quote(out) + " >/dev/null 2>&1";
}
std::string gs_command(const std::string &in, const std::string &out) {
  return "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -dFastWebView=true -sOutputFile=" + shell_quote(out) +
         " " + shell_quote(in) + " >/dev/null 2>&1 </dev/null";
}

}  // namespace

TEST(CheckAgreement, FullStrictAgreesWithQpdf) {
  auto rows = corpus_manifest();
  if (rows.empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";

  std::vector<producer> producers = {{"qpdf", "qpdf", qpdf_command}};
  for (const producer &p : {producer{"mutool", "mutool", mutool_command}, producer{"gs", "gs", gs_command}}) {
    if (tool_available(p.tool))
      producers.push_back(p);
    else
      std::printf("note: %s is not installed: its outputs are left out\n", p.tool);
  }

  temp_dir dir;
  // Every file to compare: the corpus file, and each tool's linearized copy.
  std::vector<std::pair<std::string, std::string>> files;  // name, path
  for (const auto &row : rows) {
    const std::string &name = row.at("file");
    const std::string in = corpus_dir() + "/" + name;
    files.push_back({name, in});
    const std::string ours = dir.file("quire-" + name);
    if (quire_optimize(in.c_str(), ours.c_str()) == 1) files.push_back({"quire-" + name, ours});
    // And the other layout: object streams where the default writes tables,
    // and tables where it writes object streams.
    const std::string other = dir.file("quire-other-" + name);
    quire::run_options options;
    options.object_streams = fs::exists(ours) && read_file(ours).find("/ObjStm") != std::string::npos
                                 ? quire::object_stream_mode::never
                                 : quire::object_stream_mode::always;
    if (quire::optimize_file(in.c_str(), other.c_str(), options)) files.push_back({"quire-other-" + name, other});
    for (const producer &p : producers) {
      const std::string out = dir.file(std::string(p.name) + "-" + name);
      run_command(p.command(in, out));
      if (fs::exists(out) && fs::file_size(out) > 0) files.push_back({std::string(p.name) + "-" + name, out});
    }
  }

  int compared = 0, agreed = 0, faults_both = 0, clean_both = 0, errors_both = 0, listed = 0;
  for (const auto &[name, path] : files) {
    SCOPED_TRACE(name);
    const verdict q = qpdf_verdict(path), ours = quire_verdict(path);
    const auto known = known_differences.find(name);
    if (known != known_differences.end()) {
      ++listed;
      EXPECT_NE(q.g, ours.g) << "listed as a known difference but both say " << grade_name(q.g) << ": "
                             << known->second;
      continue;
    }
    ++compared;
    EXPECT_EQ(ours.g, q.g) << "qpdf: " << grade_name(q.g) << " (" << q.detail << "); quire: " << grade_name(ours.g)
                           << " (" << ours.detail << ")";
    if (ours.g != q.g) continue;
    ++agreed;
    if (q.g == grade::clean)
      ++clean_both;
    else
      ++faults_both;
    if (q.g == grade::error) ++errors_both;
  }
  std::printf("agreement: %d files compared, %d agree (%d clean, %d with faults, %d of them with errors); %d listed "
              "as known differences\n",
              compared, agreed, clean_both, faults_both, errors_both, listed);
  EXPECT_GT(compared, static_cast<int>(rows.size()));  // the tools' outputs were compared too
}
