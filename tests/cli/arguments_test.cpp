/*
 * Runs the built command through the shell and holds it to its exit statuses, 0 for success, 1
 * when a checked file fails and 2 for wrong usage, and to what it prints on each stream. The files
 * checked come from linearized_text(), a bare header with blanks behind it, written into a
 * temporary folder of each test's own.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace quire_test;

namespace {

// 'quire()' - run the built command with the given (already quoted) arguments.
command_result quire(const std::string &args, bool merge_stderr = false) {
  // args reaches the shell as it stands, so a test can add redirections but must quote file names
  // itself.
  return run_command(shell_quote(cli_path()) + " " + args, merge_stderr);
}

// 'linearized_text()' - a file that passes the check: its first object is a
// linearization dictionary whose /L is the file's size.
std::string linearized_text() {
  std::string text =
      "%PDF-1.4\n1 0 obj\n<< /Linearized 1 /L 0000 /H [ 200 100 ] /O 3 /E 900 /N 2 /T 1500 >>\n"
      "endobj\n";
  // Blanks up to 2000 bytes put every offset in the dictionary inside the file.
  text.append(2000 - text.size(), ' ');
  // Four digits replace four, so the size that /L states stays true.
  text.replace(text.find("0000"), 4, "2000");
  return text;
}

}  // namespace

TEST(Cli, CheckOneLinePerFileAndExitStatus) {
  temp_dir dir;
  std::string good = dir.file("good.pdf");
  std::string plain = dir.file("plain file.pdf");  // a blank in the name
  std::string missing = dir.file("missing.pdf");
  write_file(good, linearized_text());
  std::string text = linearized_text();
  // The same length again, so /L still holds and the verdict can only name /O.
  text.replace(text.find("/O 3"), 4, "/O 0");
  write_file(plain, text);

  // A file named twice is checked and reported twice.
  auto all_good = quire("check " + shell_quote(good) + " " + shell_quote(good));
  EXPECT_EQ(all_good.status, 0);
  EXPECT_EQ(all_good.out, good + ": linearized\n" + good + ": linearized\n");

  auto mixed = quire("check " + shell_quote(good) + " " + shell_quote(plain) + " " + shell_quote(missing));
  EXPECT_EQ(mixed.status, 1);
  EXPECT_EQ(mixed.out, good + ": linearized\n" + plain + ": not linearized: /O value invalid\n" + missing +
                           ": not linearized: cannot stat '" + missing + "'\n");

  // Every file is checked, also after one that fails.
  auto bad_first = quire("check " + shell_quote(missing) + " " + shell_quote(good));
  EXPECT_EQ(bad_first.status, 1);
  EXPECT_EQ(bad_first.out, missing + ": not linearized: cannot stat '" + missing + "'\n" + good + ": linearized\n");
}

TEST(Cli, FileNamesThatLookLikeOptions) {
  temp_dir dir;
  std::string dashed = dir.file("-x.pdf");
  write_file(dashed, linearized_text());
  // Run from inside the folder, so that the argument itself begins with a dash; "--" ends the
  // options before it.
  auto r = run_command("cd " + shell_quote(dir.path().string()) + " && " + shell_quote(cli_path()) +
                       " check -- -x.pdf");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "-x.pdf: linearized\n");
}

TEST(Cli, UsageErrors) {
  // Each one: exit status 2, nothing on standard output, a hint on standard error.
  const std::vector<std::string> cases = {"", "check", "check --bogus", "frobnicate", "--bogus",
                                          "check -- "};
  for (const auto &args : cases) {
    auto out_only = quire(args + " 2>/dev/null");
    EXPECT_EQ(out_only.status, 2) << args;
    EXPECT_EQ(out_only.out, "") << args;
    // The order matters: standard error is joined to the captured output first, and only then is
    // standard output thrown away.
    auto err = quire(args + " 2>&1 >/dev/null");
    EXPECT_NE(err.out.find("quire: "), std::string::npos) << args << ": " << err.out;
    EXPECT_NE(err.out.find("--help"), std::string::npos) << args << ": " << err.out;
  }
}

TEST(Cli, HelpAndVersion) {
  for (const std::string args : {"--help", "-h", "help"}) {
    auto r = quire(args);
    EXPECT_EQ(r.status, 0) << args;
    // rfind() from position 0 can match only at the start, so this tests a prefix.
    EXPECT_EQ(r.out.rfind("Usage: quire", 0), 0u) << args;
    EXPECT_NE(r.out.find("check FILE..."), std::string::npos) << args;
  }
  // Asking for help needs no FILE, while "check" alone is a usage error.
  auto check_help = quire("check --help");
  EXPECT_EQ(check_help.status, 0);
  EXPECT_EQ(check_help.out.rfind("Usage: quire check FILE...", 0), 0u);

  auto v = quire("--version");
  EXPECT_EQ(v.status, 0);
  EXPECT_TRUE(std::regex_search(v.out, std::regex("^quire [0-9]+\\.[0-9]+\\.[0-9]+\n"))) << v.out;
  EXPECT_NE(v.out.find("MIT License"), std::string::npos) << v.out;
}
