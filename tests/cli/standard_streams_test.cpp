// '-' as OUT is standard output, written through descriptor 1 (a file at
// its offset, in its append mode; a pipe); '-' as IN, or as a FILE to check,
// is standard input, read whole into memory when it is not a file.
#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

TEST_F(CliTest, DashIsStandardOutputAndStandardInput) {
  add_sample("a.pdf");
  ASSERT_EQ(quire("optimize a.pdf ref.pdf").status, 0);
  const std::string ref = content("ref.pdf");
  add("app.log", "KEEP\n");
  struct stream_case {
    std::string name;
    std::string command;  // run in the folder, with $Q the command
    std::string file;     // the file that holds the output afterwards
    std::string expected;
  };
  const stream_case cases[] = {
      {"OUT a file", "$Q optimize a.pdf - > out.pdf", "out.pdf", ref},
      {"OUT appended to a log", "$Q optimize a.pdf - >> app.log", "app.log", "KEEP\n" + ref},
      {"OUT a pipe", "$Q optimize a.pdf - | cat > piped.pdf", "piped.pdf", ref},
      {"IN a pipe", "cat a.pdf | $Q optimize - fromcat.pdf", "fromcat.pdf", ref},
      {"IN a file", "$Q optimize - fromfile.pdf < a.pdf", "fromfile.pdf", ref},
      {"IN and OUT", "cat a.pdf | $Q optimize - - > both.pdf", "both.pdf", ref},
      {"a file named -", "$Q optimize a.pdf ./- && mv ./- dash.pdf", "dash.pdf", ref},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    auto r = run_command("cd " + shell_quote(dir.path().string()) + " && Q=" + shell_quote(cli_path()) + " && " +
                         c.command + " 2>" + shell_quote(dir.file(".stderr")));
    EXPECT_EQ(r.status, 0) << content(".stderr");
    EXPECT_EQ(content(".stderr"), "");
    EXPECT_TRUE(content(c.file) == c.expected) << "bytes differ";
  }

  // With OUT '-', the verbose line goes to standard error, away from the PDF.
  auto verbose = run_command("cd " + shell_quote(dir.path().string()) + " && cat a.pdf | " +
                             shell_quote(cli_path()) + " optimize -v - - 2>" + shell_quote(dir.file(".stderr")));
  EXPECT_EQ(verbose.status, 0);
  EXPECT_TRUE(verbose.out == ref);
  EXPECT_EQ(content(".stderr"), "-: linearized (" + size_of("a.pdf") + " -> " + std::to_string(ref.size()) +
                                    " bytes)\n");

  // Checked from standard input, a pipe or a file, also beside other files
  // in worker processes.
  auto piped = run_command("cd " + shell_quote(dir.path().string()) + " && " + shell_quote(cli_path()) +
                           " optimize a.pdf - | " + shell_quote(cli_path()) + " check -j 2 ref.pdf - a.pdf");
  EXPECT_EQ(piped.status, 1);
  EXPECT_EQ(piped.out, "ref.pdf: linearized\n-: linearized\na.pdf: not linearized: /Linearized key missing in "
                       "first object dictionary\n");
  auto redirected = quire("check - < ref.pdf");
  EXPECT_EQ(redirected.status, 0);
  EXPECT_EQ(redirected.out, "-: linearized\n");

  // A failure names '-' and the path the library read.
  add("junk.pdf", junk_bytes);
  auto junk = run_command("cd " + shell_quote(dir.path().string()) + " && cat junk.pdf | " +
                          shell_quote(cli_path()) + " optimize - out2.pdf 2>&1");
  EXPECT_EQ(junk.status, 1);
  EXPECT_EQ(junk.out, "quire: cannot linearize '-': no valid PDF objects found in '/dev/stdin'\n"
                      "quire: '-' is not a PDF file\n");
  EXPECT_FALSE(fs::exists(dir.file("out2.pdf")));
}

// A terminal is no place for a PDF file, nor a source of one.
TEST_F(CliTest, DashRefusesATerminal) {
  if (!tool_available("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  add_sample("a.pdf");
  struct terminal_case {
    std::string args;
    std::string message;
  };
  const terminal_case cases[] = {
      {"optimize a.pdf -",
       "quire: optimize: OUT '-' is standard output, which is a terminal; redirect it (> FILE, | ...)"},
      {"optimize - out.pdf",
       "quire: optimize: '-' is standard input, which is a terminal; give it a file (< FILE) or a pipe"},
      {"check -", "quire: check: '-' is standard input, which is a terminal; give it a file (< FILE) or a pipe"},
  };
  for (const auto &c : cases) {
    // script gives the command a terminal for both standard input and output.
    auto r = run_command("cd " + shell_quote(dir.path().string()) + " && script -qec " +
                         shell_quote(shell_quote(cli_path()) + " " + c.args) + " /dev/null < /dev/null");
    EXPECT_EQ(r.status, 2) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find(c.message), std::string::npos) << c.args << ": " << r.out;
  }
  EXPECT_FALSE(fs::exists(dir.file("out.pdf")));
}
