// Folders and lists of files: 'check -r DIR', 'optimize --in-place -r DIR',
// '--files-from LIST' (with -0), and a folder given without -r.
#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

namespace {

const std::string not_linearized = ": not linearized: /Linearized key missing in first object dictionary\n";

class FolderArgsTest : public CliTest {
 protected:
  // A tree whose PDF files, in the order of their bytes, are tree/a.pdf,
  // tree/a/b.pdf, tree/a/c.PDF, tree/b.pdf and tree/sub/deep/x.pdf, with a
  // text file, a PDF file with another ending, and symbolic links to a PDF
  // file and to a folder (outside.pdf and outside/, which hold PDF files)
  // that are not to be followed.
  void make_tree() {
    for (const char *d : {"tree/sub/deep", "tree/a", "outside"}) fs::create_directories(dir.file(d));
    for (const char *f : {"tree/sub/deep/x.pdf", "tree/b.pdf", "tree/a/c.PDF", "tree/a/b.pdf", "tree/a.pdf",
                          "outside.pdf", "outside/o.pdf", "tree/a/not.pdf.bak"})
      add_sample(f);
    add("tree/notes.txt", "not a PDF file\n");
    fs::create_symlink("../outside.pdf", dir.file("tree/link.pdf"));
    fs::create_symlink("../outside", dir.file("tree/linked"));
  }

  // 'lines_of()' - "PATH: not linearized: ..." for each path.
  static std::string lines_of(std::initializer_list<const char *> paths) {
    std::string s;
    for (const char *p : paths) s += p + not_linearized;
    return s;
  }
};

const auto tree_files = {"tree/a.pdf", "tree/a/b.pdf", "tree/a/c.PDF", "tree/b.pdf", "tree/sub/deep/x.pdf"};

// Every *.pdf below, in the order of their names whatever the file system's
// and the workers', no link followed; the summary counts them.
TEST_F(FolderArgsTest, CheckRecursiveTakesEveryPdfBelowInNameOrder) {
  make_tree();
  const std::string expected = lines_of(tree_files);
  for (const char *args :
       {"check -r tree", "check --recursive -j 3 tree/", "check -r tree/a.pdf tree/a tree/b.pdf tree/sub"}) {
    SCOPED_TRACE(args);
    auto r = quire(args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, expected);
    EXPECT_NE(r.err.find("quire: 5 files, 0 linearized, 5 not linearized"), std::string::npos) << r.err;
  }
}

// In place: each PDF file below is linearized, the rest (links and what they
// name, other files) is left as it was.
TEST_F(FolderArgsTest, OptimizeInPlaceRecursiveReplacesEveryPdfBelow) {
  make_tree();
  const std::string sample = content("outside.pdf");
  auto r = quire("optimize --in-place -r -v tree");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("quire: 5 files, 5 linearized, 0 failed"), std::string::npos) << r.err;
  std::string linearized;
  for (const char *f : tree_files) linearized += std::string(f) + ": linearized\n";
  EXPECT_EQ(quire("check -r tree").out, linearized);
  EXPECT_EQ(content("outside.pdf"), sample);
  EXPECT_EQ(content("outside/o.pdf"), sample);
  EXPECT_EQ(content("tree/a/not.pdf.bak"), sample);
  EXPECT_TRUE(fs::is_symlink(dir.file("tree/link.pdf")));
}

// A folder without -r: one usage line, no verdict, nothing changed.
TEST_F(FolderArgsTest, FolderWithoutRecursiveIsAUsageError) {
  make_tree();
  const std::string sample = content("tree/b.pdf");
  struct usage_case {
    const char *args;
    const char *err;
  };
  const usage_case cases[] = {
      {"check tree/b.pdf tree", "quire: check: 'tree' is a folder; -r checks every PDF file below it\n"},
      {"check --full tree/", "quire: check: 'tree/' is a folder; -r checks every PDF file below it\n"},
      {"optimize --in-place tree/b.pdf tree",
       "quire: optimize: 'tree' is a folder; --in-place -r linearizes every PDF file below it\n"},
      {"optimize tree out.pdf",
       "quire: optimize: 'tree' is a folder; --in-place -r linearizes every PDF file below it\n"},
      {"optimize -r tree out.pdf", "quire: optimize: -r, --files-from and -0 go with --in-place\n"},
      {"check -0 tree/b.pdf", "quire: check: -0 goes with --files-from\n"},
      {"check --files-from", "quire: check: --files-from needs a FILE that lists the files ('-': standard input)\n"},
      {"check --files-from - - < /dev/null",
       "quire: check: '-' (standard input) cannot be both the list of files and a FILE\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto r = quire(c.args);
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, std::string(c.err) + "Try 'quire --help' for more information.\n");
  }
  EXPECT_EQ(content("tree/b.pdf"), sample);
}

// --files-from: a list by line or by NUL, from a file or standard input,
// after the FILEs given; its folders follow -r as named ones do.
TEST_F(FolderArgsTest, FilesFromListsByLineOrNul) {
  make_tree();
  add_sample("new\nline.pdf");
  add("list.txt", "tree/b.pdf\n\ntree/a.pdf\n");
  add("list0", std::string("new\nline.pdf\0tree/a/b.pdf\0", 26));
  add("folders.txt", "tree/sub\n");
  struct list_case {
    const char *args;
    int status;
    std::string out;
    std::string err;
  };
  const list_case cases[] = {
      {"check tree/a/c.PDF --files-from list.txt", 1, lines_of({"tree/a/c.PDF", "tree/b.pdf", "tree/a.pdf"}), ""},
      {"check --files-from=- < list.txt", 1, lines_of({"tree/b.pdf", "tree/a.pdf"}), ""},
      {"check -0 --files-from list0", 1, lines_of({"new\\nline.pdf", "tree/a/b.pdf"}), ""},
      {"check --files-from - -0 < list0 -j 2", 1, lines_of({"new\\nline.pdf", "tree/a/b.pdf"}), ""},
      {"check -r --files-from folders.txt", 1, lines_of({"tree/sub/deep/x.pdf"}), ""},
      {"check --files-from folders.txt", 2, "",
       "quire: check: 'tree/sub' is a folder; -r checks every PDF file below it\n"
       "Try 'quire --help' for more information.\n"},
      {"check --files-from missing.txt", 1, "",
       "quire: cannot read the list of files 'missing.txt': No such file or directory\n"},
      {"check --files-from - < /dev/null", 0, "", "quire: the list '-' names no file\n"},
      {"check -r outside tree/notes.txt", 1,
       lines_of({"outside/o.pdf"}) + "tree/notes.txt: not linearized: file 'tree/notes.txt' is too small (15 bytes)\n",
       ""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.args);
    auto r = quire(c.args);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, c.out);
    if (c.status != 1 || !c.err.empty()) EXPECT_EQ(r.err, c.err);
  }

  // In place, from a NUL-separated list on standard input, as find writes it.
  auto r = quire("optimize --in-place -0 --files-from - < list0");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(quire("check --files-from list0 -0").status, 0);
}

// A folder with no PDF file in it: said, and nothing to do.
TEST_F(FolderArgsTest, FolderWithoutPdfFilesIsSaid) {
  fs::create_directories(dir.file("empty/sub"));
  add("empty/sub/a.txt", "text\n");
  for (const char *args : {"check -r empty", "optimize --in-place -r empty"}) {
    auto r = quire(args);
    EXPECT_EQ(r.status, 0) << args;
    EXPECT_EQ(r.out, "") << args;
    EXPECT_EQ(r.err, "quire: no PDF file below 'empty'\n") << args;
  }
}

}  // namespace
