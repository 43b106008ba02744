// quire_optimize over files no one here wrote: the output must be a linearized
// file that quire_check, pdfinfo and qpdf accept, with the input's pages,
// looks, outlines, form fields and title.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "core/error.h"
#include "optimize.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// Files with cross-reference streams keep their objects in object streams,
// which the optimizer expands: the stream and hybrid files of the corpus are
// run as well.
constexpr bool object_streams_supported = true;

// The kinds of qpdf --check-linearization warnings that a layout drew while
// it did not place what the catalog's entries reach as ISO 32000-1 Annex F
// says (F.3 parts 4, 6 and 9; the outline hint table of F.3.4).
enum class lin_warning { outline_hints, first_page_end, page_counts, shared_lists };

struct warning_pattern {
  lin_warning kind;
  const char *text;
};
const warning_pattern warning_patterns[] = {
    {lin_warning::outline_hints, "incorrect object count in outline hint table"},
    {lin_warning::first_page_end, "end of first page section (/E) mismatch"},
    {lin_warning::page_counts, "object count mismatch for page "},
    {lin_warning::shared_lists, ": in hint table but not computed list"},
};

// Every file that draws linearization warnings, the kinds it draws and why.
// A file listed here must still warn, so that a stale row is noticed.
//
// None does: document-level objects stand after the catalog, the outline
// hierarchy together (with the first page under /PageMode /UseOutlines) and
// described by an outline hint table. Warnings about objects themselves that
// the input draws too (pdftex14d-uiucredborder-linearized-form's information
// dictionary repeats /Creator and /Producer; imagemagick624-estcp has
// unreadable tokens) are told apart from the layout's below.
const std::map<std::string, std::pair<std::set<lin_warning>, const char *>> expected_warnings = {};

bool has_feature(const manifest_row &row, const std::string &feature) {
  auto it = row.find("features");
  if (it == row.end()) return false;
  return ("," + it->second + ",").find("," + feature + ",") != std::string::npos;
}

std::string cell(const manifest_row &row, const std::string &key) {
  auto it = row.find(key);
  return it == row.end() ? "" : it->second;
}

// The rows to run; one empty row when there is no corpus, so that the suite
// reports a skip instead of vanishing.
std::vector<manifest_row> corpus_rows() {
  auto rows = corpus_manifest();
  if (rows.empty()) rows.push_back(manifest_row{});
  return rows;
}

std::string row_name(const testing::TestParamInfo<manifest_row> &info) {
  std::string name = cell(info.param, "file");
  if (name.empty()) return "no_corpus";
  name = name.substr(0, name.rfind('.'));
  for (char &c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return name;
}

// The WARNING lines of a qpdf run, without the file name and without the
// object and offset they name (numbers differ after renumbering).
std::vector<std::string> qpdf_warnings(const std::string &args, const std::string &path,
                                       int *status = nullptr) {
  auto r = run_command("qpdf " + args + " " + shell_quote(path), true);
  if (status) *status = r.status;
  std::vector<std::string> out;
  const std::string head = "WARNING: " + path;
  // An object read from an object stream is named "object stream N (...)".
  static const std::regex where(R"(^ (object stream \d+ )?\(object \d+ \d+, offset \d+\))");
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    std::string line = r.out.substr(at, end - at);
    at = end + 1;
    if (line.rfind(head, 0) != 0) continue;
    line = std::regex_replace(line.substr(head.size()), where, "");
    out.push_back(line);
  }
  return out;
}

// Lines of qpdf's JSON output that match key_re, in order; references read
// "ref", since renumbering changes them.
std::vector<std::string> matching_lines(const std::string &text, const std::regex &key_re) {
  static const std::regex ref(R"(\d+ \d+ R)");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), key_re); it != std::sregex_iterator();
       ++it)
    out.push_back(std::regex_replace(it->str(), ref, "ref"));
  return out;
}

// Outline titles with their target pages, and form fields with their kind,
// page and value.
std::vector<std::string> outline_entries(const std::string &path) {
  auto r = run_command("qpdf --json=2 --json-key=outlines " + shell_quote(path) + " 2>/dev/null");
  static const std::regex key(R"re("(title|destpageposfrom1)": [^\n]*)re");
  return matching_lines(r.out, key);
}

std::vector<std::string> form_fields(const std::string &path) {
  auto r = run_command("qpdf --json=2 --json-key=acroform " + shell_quote(path) + " 2>/dev/null");
  static const std::regex key(R"re("(fullname|fieldtype|pageposfrom1|value)": [^\n]*)re");
  return matching_lines(r.out, key);
}

std::string pdfinfo_field(const std::string &path, const std::string &field) {
  auto r = run_command("pdfinfo " + shell_quote(path) + " 2>/dev/null");
  auto at = r.out.find(field + ":");
  if (at == std::string::npos) return "";
  auto end = r.out.find('\n', at);
  std::string v = r.out.substr(at + field.size() + 1, end - at - field.size() - 1);
  v.erase(0, v.find_first_not_of(' '));
  return v;
}

// qpdf's page count; a damaged file that qpdf repairs counts too (status 3).
int page_count(const std::string &path) {
  auto r = run_command("qpdf --show-npages " + shell_quote(path) + " 2>/dev/null");
  if ((r.status != 0 && r.status != 3) || r.out.empty() || !std::isdigit(static_cast<unsigned char>(r.out[0])))
    return -1;
  return std::stoi(r.out);
}

// One page rendered at 20 dpi, as PPM bytes.
std::string render(const std::string &path, int page, const std::string &stem) {
  std::string cmd = "pdftoppm -r 20 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                    " -singlefile " + shell_quote(path) + " " + shell_quote(stem) + " 2>/dev/null";
  if (run_command(cmd).status != 0) return "";
  return read_file(stem + ".ppm");
}

// 'qpdf_sees_signature()' - whether qpdf lists a form field of type /Sig
// with a value in the file.
bool qpdf_sees_signature(const std::string &path) {
  auto r = run_command("qpdf --json=2 --json-key=acroform " + shell_quote(path) + " 2>/dev/null");
  for (std::size_t at = r.out.find("\"fieldtype\": \"/Sig\""); at != std::string::npos;
       at = r.out.find("\"fieldtype\": \"/Sig\"", at + 1)) {
    const std::size_t v = r.out.find("\"value\": ", at);
    if (v != std::string::npos && r.out.compare(v + 9, 4, "null") != 0) return true;
  }
  return false;
}


// Each file in each object-stream mode: the default (what quire_optimize
// does), object streams for every input, and the classic layout.
using corpus_case = std::tuple<manifest_row, quire::object_stream_mode>;

class OptimizeCorpus : public testing::TestWithParam<corpus_case> {};

const char *mode_name(quire::object_stream_mode m) {
  switch (m) {
    case quire::object_stream_mode::automatic: return "auto";
    case quire::object_stream_mode::always: return "always";
    case quire::object_stream_mode::never: return "never";
  }
  return "?";
}

std::string case_name(const testing::TestParamInfo<corpus_case> &info) {
  return row_name(testing::TestParamInfo<manifest_row>(std::get<0>(info.param), info.index)) + "_" +
         mode_name(std::get<1>(info.param));
}

}  // namespace

TEST_P(OptimizeCorpus, LinearizedOutputKeepsTheDocument) {
  const manifest_row &row = std::get<0>(GetParam());
  quire::run_options options;
  options.object_streams = std::get<1>(GetParam());
  const std::string name = cell(row, "file");
  if (name.empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  const std::string in = corpus_dir() + "/" + name;
  temp_dir dir;
  const std::string out = dir.file("out.pdf");

  // Encrypted files that need a password are refused, and an existing
  // output stays as it was.
  if (cell(row, "encrypted") == "yes" && cell(row, "features").find("user-password") != std::string::npos) {
    const std::string before = "%PDF-1.4 an earlier output\n";
    write_file(out, before);
    EXPECT_FALSE(quire::optimize_file(in.c_str(), out.c_str(), options));
    EXPECT_EQ(std::string(quire_last_error()),
              "encrypted PDFs are not supported \xE2\x80\x94 decrypt first: '" + in + "'");
    EXPECT_EQ(read_file(out), before);
    return;
  }
  if (!object_streams_supported && (cell(row, "xref_kind") != "table" || cell(row, "objstm") != "no"))
    GTEST_SKIP() << "xref_kind " << cell(row, "xref_kind") << ", objstm " << cell(row, "objstm")
                 << ": needs object streams";

  const bool have_qpdf = tool_available("qpdf");
  const bool have_poppler = tool_available("pdfinfo") && tool_available("pdftoppm");

  // Signed files are refused; written with the signatures given up, they
  // must keep the document like any other.
  if (!quire::optimize_file(in.c_str(), out.c_str(), options) &&
      quire::last_error_kind() == quire::error_kind::signed_input) {
    EXPECT_EQ(std::string(quire_last_error()), "signed PDFs are not rewritten \xE2\x80\x94 linearizing would "
                                               "invalidate their signatures: '" + in + "'");
    if (!have_qpdf) GTEST_SKIP() << "qpdf is not installed to tell whether the file is signed";
    EXPECT_TRUE(qpdf_sees_signature(in)) << "refused as signed, but qpdf sees no signature";
    options.allow_signed = true;
    ASSERT_TRUE(quire::optimize_file(in.c_str(), out.c_str(), options)) << quire_last_error();
  } else {
    ASSERT_STREQ(quire_last_error(), "");
    if (have_qpdf) EXPECT_FALSE(qpdf_sees_signature(in)) << "signed, but not refused";
  }
  EXPECT_EQ(quire_check(out.c_str()), 1) << quire_last_error();
  // Object streams, and so cross-reference streams, where the mode asks
  // for them.
  const bool compressed_input =
      cell(row, "xref_kind") == "stream" || cell(row, "xref_kind") == "hybrid" || cell(row, "objstm") == "yes";
  const bool streams = options.object_streams == quire::object_stream_mode::always ||
                       (options.object_streams == quire::object_stream_mode::automatic && compressed_input);
  const std::string bytes = read_file(out);
  EXPECT_EQ(bytes.find("/Type /XRef") != std::string::npos, streams);
  EXPECT_EQ(bytes.find("\ntrailer") == std::string::npos, streams);

  if (!have_qpdf || !have_poppler) GTEST_SKIP() << "qpdf or poppler-utils is not installed";

  EXPECT_EQ(pdfinfo_field(out, "Optimized"), "yes");
  const int pages = page_count(in);
  ASSERT_GT(pages, 0);
  EXPECT_EQ(page_count(out), pages);

  // qpdf --check: no error; any other warning is one the input draws as well.
  int status = 0;
  auto out_warnings = qpdf_warnings("--check", out, &status);
  EXPECT_NE(status, 2) << "qpdf --check found errors";
  // The input's warnings are read only when needed: a check of a large file
  // takes seconds.
  std::vector<std::string> in_warnings;
  bool in_read = false;
  auto input_warns = [&](const std::string &w) {
    if (!in_read) in_warnings = qpdf_warnings("--check", in);
    in_read = true;
    return std::find(in_warnings.begin(), in_warnings.end(), w) != in_warnings.end();
  };
  for (const auto &w : out_warnings) {
    bool linearization = std::any_of(std::begin(warning_patterns), std::end(warning_patterns),
                                     [&](const warning_pattern &p) { return w.find(p.text) != std::string::npos; });
    if (linearization) continue;
    // qpdf reads a damaged object of a damaged input as far as it can, and
    // what it then stumbles on depends on what follows the object, which
    // differs between layouts (and, when it runs into compressed data, with
    // the compressed bytes): for those inputs any warning of the kinds qpdf
    // gives about object syntax counts as the input's.
    if (has_feature(row, "damaged") && (w.find("unknown token") != std::string::npos ||
                                        w.find("in hexstring") != std::string::npos ||
                                        w.find("expected endobj") != std::string::npos ||
                                        w.find("EOF") != std::string::npos ||
                                        w.find("too many errors") != std::string::npos))
      continue;
    EXPECT_TRUE(input_warns(w)) << "qpdf --check warns about the output but not the input:" << w;
  }

  // qpdf --check-linearization: only the kinds listed for the file.
  std::set<lin_warning> seen;
  for (const auto &w : qpdf_warnings("--check-linearization", out)) {
    auto p = std::find_if(std::begin(warning_patterns), std::end(warning_patterns),
                          [&](const warning_pattern &pat) { return w.find(pat.text) != std::string::npos; });
    if (p == std::end(warning_patterns)) {
      // Warnings about the objects themselves come from the input (checked above).
      if (!input_warns(w))
        ADD_FAILURE() << "linearization warning of no expected kind:" << w;
      continue;
    }
    seen.insert(p->kind);
  }
  auto listed = expected_warnings.find(name);
  if (listed == expected_warnings.end()) {
    EXPECT_TRUE(seen.empty()) << "qpdf --check-linearization warns about a file not listed";
  } else {
    EXPECT_FALSE(seen.empty()) << "listed as warning but is clean: update the table";
    for (lin_warning k : seen)
      EXPECT_TRUE(listed->second.first.count(k))
          << "warning kind " << static_cast<int>(k) << " not listed (" << listed->second.second << ")";
  }

  // The first, middle and last page look the same.
  for (int page : std::set<int>{1, (pages + 1) / 2, pages}) {
    std::string a = render(in, page, dir.file("in-" + std::to_string(page)));
    std::string b = render(out, page, dir.file("out-" + std::to_string(page)));
    ASSERT_FALSE(a.empty()) << "pdftoppm cannot render page " << page << " of the input";
    EXPECT_TRUE(a == b) << "page " << page << " renders differently";
  }

  // Bookmarks, form fields and the title survive.
  EXPECT_EQ(outline_entries(out), outline_entries(in));
  EXPECT_EQ(form_fields(out), form_fields(in));
  EXPECT_EQ(pdfinfo_field(out, "Title"), pdfinfo_field(in, "Title"));
  if (has_feature(row, "outlines")) EXPECT_FALSE(outline_entries(out).empty());
  if (has_feature(row, "acroform")) EXPECT_FALSE(form_fields(out).empty());
}

INSTANTIATE_TEST_SUITE_P(Corpus, OptimizeCorpus,
                         testing::Combine(testing::ValuesIn(corpus_rows()),
                                          testing::Values(quire::object_stream_mode::automatic,
                                                          quire::object_stream_mode::always,
                                                          quire::object_stream_mode::never)),
                         case_name);

// The input is read whole before anything is written, so a file can be
// linearized in place.
TEST(OptimizeCorpusInPlace, InputAndOutputSamePath) {
  if (corpus_dir().empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  temp_dir dir;
  const std::string path = dir.file("in-place.pdf");
  write_file(path, read_file(corpus_dir() + "/mutool-create-tiny-2p.pdf"));
  ASSERT_EQ(quire_check(path.c_str()), 0);
  ASSERT_EQ(quire_optimize(path.c_str(), path.c_str()), 1) << quire_last_error();
  EXPECT_EQ(quire_check(path.c_str()), 1) << quire_last_error();
  if (tool_available("qpdf")) EXPECT_EQ(page_count(path), 2);
}
