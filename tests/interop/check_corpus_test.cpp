// quire_check against files no one here wrote: its verdict must agree with
// poppler's pdfinfo, and every file that qpdf linearizes must pass it.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// Files on which pdfinfo's "Optimized:" answer and quire_check differ
// because the check's own rules decide otherwise, with the reason. A file
// listed here must really differ, so that a stale entry is noticed.
const std::map<std::string, std::string> known_differences = {};

struct pdfinfo_answer {
  bool ran = false;        // pdfinfo opened the file and printed its fields
  bool optimized = false;  // its "Optimized:" line says yes
  std::string password;    // the user password that opened it, if one was needed
};

// 'pdfinfo_optimized()' - pdfinfo's "Optimized:" verdict on a file; files
// with a user password are opened with the corpus's passwords in turn.
pdfinfo_answer pdfinfo_optimized(const std::string &path, bool user_password) {
  std::vector<std::string> passwords = {""};
  if (user_password) passwords = {"user", "secret"};
  for (const auto &pw : passwords) {
    std::string cmd = "pdfinfo ";
    if (!pw.empty()) cmd += "-upw " + shell_quote(pw) + " ";
    auto r = run_command(cmd + shell_quote(path) + " 2>/dev/null");
    auto at = r.out.find("\nOptimized:");
    if (r.status != 0 || at == std::string::npos) continue;
    auto line = r.out.substr(at + 11, r.out.find('\n', at + 1) - (at + 11));
    pdfinfo_answer a;
    a.ran = true;
    a.optimized = line.find("yes") != std::string::npos;
    a.password = pw;
    return a;
  }
  return {};
}

bool has_feature(const manifest_row &row, const std::string &feature) {
  auto it = row.find("features");
  if (it == row.end()) return false;
  std::string list = "," + it->second + ",";
  return list.find("," + feature + ",") != std::string::npos;
}

}  // namespace

TEST(CheckCorpus, VerdictMatchesPdfinfo) {
  auto rows = corpus_manifest();
  if (rows.empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  if (!tool_available("pdfinfo")) GTEST_SKIP() << "pdfinfo (poppler-utils) is not installed";

  int compared = 0;
  for (const auto &row : rows) {
    const std::string &name = row.at("file");
    std::string path = corpus_dir() + "/" + name;
    SCOPED_TRACE(name);
    auto info = pdfinfo_optimized(path, has_feature(row, "user-password"));
    if (!info.ran) {
      ADD_FAILURE() << "pdfinfo could not read " << path;
      continue;
    }

    bool ours = quire_check(path.c_str()) == 1;
    std::string why = quire_last_error();
    auto known = known_differences.find(name);
    if (known != known_differences.end()) {
      EXPECT_NE(ours, info.optimized) << "listed as a known difference but both agree: " << known->second;
      continue;
    }
    EXPECT_EQ(ours, info.optimized) << "pdfinfo says " << (info.optimized ? "yes" : "no")
                                    << ", quire_check says: " << (ours ? "linearized" : why);
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST(CheckCorpus, FilesLinearizedByQpdfPass) {
  auto rows = corpus_manifest();
  if (rows.empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  bool have_pdfinfo = tool_available("pdfinfo");

  temp_dir dir;
  int accepted = 0;
  for (const auto &row : rows) {
    const std::string &name = row.at("file");
    SCOPED_TRACE(name);
    std::string in = corpus_dir() + "/" + name;
    std::string out = dir.file("lin.pdf");
    std::error_code ec;
    fs::remove(out, ec);

    // qpdf keeps the encryption; both its runs then need the user password.
    std::string password;
    if (has_feature(row, "user-password")) {
      if (!have_pdfinfo) continue;
      password = pdfinfo_optimized(in, true).password;
      if (password.empty()) continue;
    }
    std::string pw_arg = password.empty() ? "" : "--password=" + shell_quote(password) + " ";

    // Exit status 3 means warnings; the output is written all the same.
    auto lin = run_command("qpdf " + pw_arg + "--linearize " + shell_quote(in) + " " + shell_quote(out),
                           true);
    if ((lin.status != 0 && lin.status != 3) || !fs::exists(out)) continue;
    auto verify = run_command("qpdf " + pw_arg + "--check-linearization " + shell_quote(out), true);
    if (verify.out.find("no linearization errors") == std::string::npos) continue;

    EXPECT_EQ(quire_check(out.c_str()), 1) << quire_last_error();
    EXPECT_STREQ(quire_last_error(), "");
    if (have_pdfinfo) {
      auto info = pdfinfo_optimized(out, !password.empty());
      EXPECT_TRUE(info.ran && info.optimized) << "pdfinfo does not see qpdf's output as optimized";
    }
    ++accepted;
  }
  // qpdf linearizes nearly every file of the corpus; none at all means the
  // test did not really run.
  EXPECT_GT(accepted, static_cast<int>(rows.size()) / 2);
}
