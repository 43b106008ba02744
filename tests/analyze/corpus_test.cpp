// The analysis over real files: every unencrypted file of the shared corpus
// gets through with the page count of the manifest; encrypted ones are
// refused, and so are signed ones unless the run allows them.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "pdf_fixture.h"

namespace quire_test {
namespace {

// The corpus's signed files: a signature field with a value (qpdf lists
// their /Sig fields and the value of each).
const std::set<std::string> signed_files = {"pdftex14d-uiucredborder-linearized-form.pdf"};

TEST(Corpus, PageCountsAgree) {
  std::vector<manifest_row> rows = corpus_manifest();
  if (rows.empty()) GTEST_SKIP() << "no shared corpus";
  const std::string dir = corpus_dir();
  int checked = 0;
  for (const manifest_row &row : rows) {
    const std::string file = row.at("file");
    SCOPED_TRACE(file);
    analysis a = analyze_path(dir + "/" + file);
    // Encrypted files that need a password are refused; the others are read.
    if (row.at("encrypted") == "yes" && row.at("features").find("user-password") != std::string::npos) {
      EXPECT_FALSE(a.ok);
      EXPECT_NE(a.error.find("encrypted PDFs are not supported"), std::string::npos) << a.error;
      continue;
    }
    if (signed_files.count(file)) {
      EXPECT_FALSE(a.ok);
      EXPECT_NE(a.error.find("signed PDFs are not rewritten"), std::string::npos) << a.error;
      quire::run_options allow;
      allow.allow_signed = true;
      a = analyze_path(dir + "/" + file, allow);
      EXPECT_TRUE(a.ok && a.run->report.signatures_invalidated) << a.error;
    }
    EXPECT_TRUE(a.ok) << a.error;
    if (!a.ok) continue;
    EXPECT_EQ(std::to_string(a.run->page_count), row.at("pages"));
    ++checked;
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
}  // namespace quire_test
