// Usage errors, help and version of the quire command.
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

using namespace quire_test;

// Runs the command on tables of argument strings and checks exit status, standard output and
// standard error. A rejected command line must give status 2, nothing on standard output and an
// exact first line on standard error; a help request must give status 0 and nothing on standard
// error. Expectations inside the loops are non-fatal and print the row's arguments, so one bad row
// does not hide the others.
TEST_F(CliTest, UsageErrorsExitWithTwoAndTouchNothing) {
  add_sample("a.pdf");
  add_sample("b.pdf");
  std::string a = content("a.pdf");
  struct usage_case {
    std::string args;
    std::string message;  // the first line on standard error
  };
  // The arguments reach a shell, so '< a.pdf' redirects: '-' then stands for a file, whatever
  // standard input the tests run with. For -j, 0 and 257 lie just outside the range 1 to 256,
  // while 'x' and '2x' are not whole numbers.
  const std::vector<usage_case> cases = {
      {"optimize", "quire: optimize: needs IN and OUT, or --in-place and the files to replace"},
      {"optimize a.pdf", "quire: optimize: needs IN and OUT, or --in-place and the files to replace"},
      {"optimize a.pdf b.pdf c.pdf", "quire: optimize: needs IN and OUT, or --in-place and the files to replace"},
      {"optimize --in-place", "quire: optimize: --in-place needs at least one FILE"},
      {"optimize --skip-linearized a.pdf b.pdf", "quire: optimize: --skip-linearized goes with --in-place"},
      {"check --skip-linearized a.pdf", "quire: check: unknown option '--skip-linearized'"},
      {"optimize --in-place a.pdf - < a.pdf",
       "quire: optimize: --in-place cannot replace standard input ('-'); name the files (./- for a file named '-')"},
      {"optimize --json a.pdf -", "quire: optimize: --json and OUT '-' would both write to standard output"},
      {"check - a.pdf - < a.pdf", "quire: check: '-' (standard input) may stand only once"},
      {"check --in-place a.pdf", "quire: check: unknown option '--in-place'"},
      {"check -j 0 a.pdf", "quire: check: -j takes a number of worker processes from 1 to 256, not '0'"},
      {"check -j x a.pdf", "quire: check: -j takes a number of worker processes from 1 to 256, not 'x'"},
      {"check --jobs=257 a.pdf", "quire: check: -j takes a number of worker processes from 1 to 256, not '257'"},
      {"optimize -j2x a.pdf b.pdf", "quire: optimize: -j takes a number of worker processes from 1 to 256, not '2x'"},
      {"check a.pdf -j", "quire: check: -j needs a number of worker processes"},
      {"help frobnicate", "quire: help: unknown command 'frobnicate'"},
      {"frobnicate a.pdf", "quire: unknown command 'frobnicate'"},
  };
  for (const auto &c : cases) {
    auto r = quire(c.args);
    EXPECT_EQ(r.status, 2) << c.args;
    EXPECT_EQ(r.out, "") << c.args;
    // The added newline makes the message match the whole first line; a longer line that merely
    // begins with it fails.
    EXPECT_TRUE(r.err.starts_with(c.message + "\n")) << c.args << ": " << r.err;
    EXPECT_NE(r.err.find("Try 'quire --help' for more information."), std::string::npos) << c.args;
  }
  EXPECT_EQ(content("a.pdf"), a);
  // Only the row with three operands names c.pdf, and no sample creates it, so finding it would
  // mean a rejected command still wrote output.
  EXPECT_FALSE(fs::exists(dir.file("c.pdf")));
}

// Asking for help wins over the operand check: 'optimize a.pdf -h' succeeds, though 'optimize
// a.pdf' alone is a usage error and this test adds no such file.
TEST_F(CliTest, EveryHelpDocumentsTheExitStatus) {
  struct help_case {
    std::string args;
    std::string starts;
    // Looked for anywhere in the text, in no set order.
    std::vector<std::string> mentions;
  };
  const std::vector<help_case> cases = {
      {"--help", "Usage: quire COMMAND", {"optimize IN OUT", "optimize --in-place FILE...", "check FILE...", "-j", "--json", "--sync"}},
      {"help", "Usage: quire COMMAND", {"optimize IN OUT"}},
      {"optimize --help", "Usage: quire optimize IN OUT\n       quire optimize --in-place FILE...\n",
       {"-j, --jobs N", "-v, --verbose", "--sync", "/dev/stdout"}},
      {"help optimize", "Usage: quire optimize", {"--in-place"}},
      {"optimize a.pdf -h", "Usage: quire optimize", {"--in-place"}},
      {"check --help", "Usage: quire check FILE...", {"--json", "-j, --jobs N", "path_base64"}},
      {"help check", "Usage: quire check FILE...", {"--json"}},
  };
  for (const auto &c : cases) {
    auto r = quire(c.args);
    EXPECT_EQ(r.status, 0) << c.args;
    EXPECT_EQ(r.err, "") << c.args;
    EXPECT_TRUE(r.out.starts_with(c.starts)) << c.args << ": " << r.out;
    EXPECT_NE(r.out.find("Exit status: 0 "), std::string::npos) << c.args;
    for (const auto &m : c.mentions) EXPECT_NE(r.out.find(m), std::string::npos) << c.args << ": " << m;
  }
}
