// 'quire optimize --in-place --skip-linearized': files that pass the check
// are left as they are, and the summary says how many.
#include <sys/stat.h>

#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

TEST_F(CliTest, SkipLinearizedLeavesLinearizedFilesAlone) {
  add_sample("new.pdf");
  add_sample("done.pdf");
  ASSERT_EQ(quire("optimize --in-place done.pdf").status, 0);
  const std::string done = content("done.pdf");
  struct stat before;
  ASSERT_EQ(::stat(dir.file("done.pdf").c_str(), &before), 0);
  // A linearized file updated since: its /L no longer matches, so it is
  // linearized again.
  add("updated.pdf", done + "% an update\n");
  add("junk.pdf", junk_bytes);

  auto r = quire("optimize --in-place --skip-linearized -v -j 2 new.pdf done.pdf updated.pdf junk.pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "new.pdf: linearized (" + std::to_string(read_file(sample_path()).size()) + " -> " +
                       size_of("new.pdf") + " bytes)\n"
                       "done.pdf: already linearized, left as it is\n"
                       "updated.pdf: linearized (" + std::to_string(done.size() + 12) + " -> " +
                       size_of("updated.pdf") + " bytes)\n");
  EXPECT_NE(r.err.find("quire: 4 files, 2 linearized, 1 skipped (already linearized), 1 failed; "),
            std::string::npos)
      << r.err;
  struct stat after;
  ASSERT_EQ(::stat(dir.file("done.pdf").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a skipped file is not even rewritten";
  EXPECT_EQ(content("done.pdf"), done);
  EXPECT_EQ(quire("check new.pdf updated.pdf").status, 0);

  // A nightly run over the same files does no work at all.
  auto again = quire("optimize --in-place --skip-linearized --json new.pdf done.pdf updated.pdf");
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(again.out.find("\"result\": \"linearized\""), std::string::npos) << again.out;
  EXPECT_NE(again.err.find("quire: 3 files, 0 linearized, 3 skipped (already linearized), 0 failed; 0 bytes in, "
                           "0 bytes out; "),
            std::string::npos)
      << again.err;
}

// optimize --json: one object per file, in the order of the arguments.
TEST_F(CliTest, OptimizeJsonSaysWhatBecameOfEachFile) {
  add_sample("a.pdf");
  add("junk.pdf", junk_bytes);
  const std::string a_size = size_of("a.pdf");
  auto r = quire("optimize --json a.pdf b.pdf");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "{\"path\": \"a.pdf\", \"output\": \"b.pdf\", \"result\": \"linearized\", \"message\": \"\", "
                   "\"bytes_in\": " + a_size + ", \"bytes_out\": " + size_of("b.pdf") + "}\n");
  auto failed = quire("optimize --in-place --json junk.pdf b.pdf --skip-linearized");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out,
            "{\"path\": \"junk.pdf\", \"output\": \"junk.pdf\", \"result\": \"failed\", \"message\": \"no valid PDF "
            "objects found in 'junk.pdf'\", \"bytes_in\": 44, \"bytes_out\": 0}\n"
            "{\"path\": \"b.pdf\", \"output\": \"b.pdf\", \"result\": \"skipped\", \"message\": \"\", \"bytes_in\": " +
                size_of("b.pdf") + ", \"bytes_out\": 0}\n");
}
