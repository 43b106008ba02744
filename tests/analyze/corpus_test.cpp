// The analysis over real files: every unencrypted file of the shared corpus
// gets through with the page count of the manifest; encrypted ones are refused.
#include <gtest/gtest.h>

#include <string>

#include "pdf_fixture.h"

namespace quire_test {
namespace {

TEST(Corpus, PageCountsAgree) {
  std::vector<manifest_row> rows = corpus_manifest();
  if (rows.empty()) GTEST_SKIP() << "no shared corpus";
  const std::string dir = corpus_dir();
  int checked = 0;
  for (const manifest_row &row : rows) {
    const std::string file = row.at("file");
    SCOPED_TRACE(file);
    analysis a = analyze_path(dir + "/" + file);
    if (row.at("encrypted") == "yes") {
      EXPECT_FALSE(a.ok);
      EXPECT_NE(a.error.find("encrypted PDFs are not supported"), std::string::npos) << a.error;
      continue;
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
