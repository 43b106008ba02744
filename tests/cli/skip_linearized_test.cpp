// 'quire optimize --in-place --skip-linearized': files that pass the check
// are left as they are, and the summary says how many.
#include <sys/stat.h>

#include <regex>
#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

namespace {

// 'update_with_length_rewritten()' - the linearized file with an
// incremental update appended (one new object, a cross-reference section
// and trailer chained to the old one) and /L rewritten to the new length:
// the header check still passes, the hint tables no longer describe the
// file.
std::string update_with_length_rewritten(const std::string &pdf) {
  std::smatch root, startxref;
  const std::string tail = pdf.substr(pdf.rfind("trailer"));
  if (!std::regex_search(tail, root, std::regex(R"(/Root (\d+) 0 R)")) ||
      !std::regex_search(tail, startxref, std::regex(R"(startxref\s+(\d+))")))
    return {};
  std::string u = pdf;
  const std::size_t object = u.size();
  u += "9999 0 obj\n(appended)\nendobj\n";
  const std::size_t xref = u.size();
  char entry[24];
  std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", object);
  u += "xref\n9999 1\n" + std::string(entry) + "trailer\n<< /Size 10000 /Root " + root[1].str() +
       " 0 R /Prev " + startxref[1].str() + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  std::smatch length;
  const std::string head = u.substr(0, 1024);
  if (!std::regex_search(head, length, std::regex(R"(/L (\d+))"))) return {};
  const std::string now = std::to_string(u.size());
  if (now.size() != static_cast<std::size_t>(length[1].length())) return {};
  return u.replace(static_cast<std::size_t>(length.position(1)), now.size(), now);
}

}  // namespace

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
  // Updated with /L rewritten: the header check passes, the complete check
  // finds the stale hints, so it is linearized again too.
  const std::string stale = update_with_length_rewritten(done);
  ASSERT_FALSE(stale.empty());
  add("stale.pdf", stale);
  ASSERT_EQ(quire("check stale.pdf").status, 0) << "the header check alone takes it for linearized";

  auto r = quire("optimize --in-place --skip-linearized -v -j 2 new.pdf done.pdf updated.pdf junk.pdf stale.pdf");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "new.pdf: linearized (" + std::to_string(read_file(sample_path()).size()) + " -> " +
                       size_of("new.pdf") + " bytes)\n"
                       "done.pdf: already linearized, left as it is\n"
                       "updated.pdf: linearized (" + std::to_string(done.size() + 12) + " -> " +
                       size_of("updated.pdf") + " bytes)\n"
                       "stale.pdf: linearized (" + std::to_string(stale.size()) + " -> " + size_of("stale.pdf") +
                       " bytes)\n");
  EXPECT_NE(r.err.find("quire: 5 files, 3 linearized, 1 skipped (already linearized), 1 failed; "),
            std::string::npos)
      << r.err;
  struct stat after;
  ASSERT_EQ(::stat(dir.file("done.pdf").c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "a skipped file is not even rewritten";
  EXPECT_EQ(content("done.pdf"), done);
  EXPECT_EQ(quire("check --full --strict new.pdf updated.pdf stale.pdf").status, 0);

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
                   "\"bytes_in\": " + a_size + ", \"bytes_out\": " + size_of("b.pdf") + ", \"repaired\": []}\n");
  auto failed = quire("optimize --in-place --json junk.pdf b.pdf --skip-linearized");
  EXPECT_EQ(failed.status, 1);
  EXPECT_EQ(failed.out,
            "{\"path\": \"junk.pdf\", \"output\": \"junk.pdf\", \"result\": \"failed\", \"message\": \"no valid PDF "
            "objects found in 'junk.pdf'\", \"bytes_in\": 44, \"bytes_out\": 0, \"repaired\": []}\n"
            "{\"path\": \"b.pdf\", \"output\": \"b.pdf\", \"result\": \"skipped\", \"message\": \"already linearized\", "
            "\"bytes_in\": " + size_of("b.pdf") + ", \"bytes_out\": " + size_of("b.pdf") + ", \"repaired\": []}\n");
}
