// 'quire check': the summary, the advice and --json.
#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

namespace {

// 'linearized_bytes()' - a file that passes the check: its first object is a
// linearization dictionary whose /L is the file's size.
std::string linearized_bytes() {
  std::string text = "%PDF-1.4\n1 0 obj\n<< /Linearized 1 /L 0300 /H [ 200 50 ] /O 3 /E 250 /N 1 /T 280 >>\nendobj\n";
  text.append(300 - text.size(), ' ');
  return text;
}

}  // namespace

TEST_F(CliTest, CheckSummaryAndAdviceOnStandardError) {
  add("good.pdf", linearized_bytes());
  add_sample("plain.pdf");

  auto one = quire("check good.pdf");
  EXPECT_EQ(one.status, 0);
  EXPECT_EQ(one.err, "");

  auto two = quire("check good.pdf plain.pdf");
  EXPECT_EQ(two.status, 1);
  EXPECT_EQ(two.out, "good.pdf: linearized\nplain.pdf: not linearized: /Linearized key missing in first object "
                     "dictionary\n");
  EXPECT_TRUE(two.err.starts_with("quire: 2 files, 1 linearized, 1 not linearized; ")) << two.err;
  EXPECT_TRUE(two.err.ends_with(" s\nquire: 'quire optimize --in-place FILE...' linearizes PDF files\n")) << two.err;

  // No advice to linearize a file that is not there: the system's reason.
  auto missing = quire("check missing.pdf");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "quire: 'missing.pdf': No such file or directory\n");
}

TEST_F(CliTest, CheckJsonIsOneValidObjectPerFile) {
  if (!tool_available("python3")) GTEST_SKIP() << "python3 is not installed";
  // Names that need escaping in JSON: a quote, a backslash, a tab, a line
  // break, and a byte that is not UTF-8 (which gets its base64 beside it).
  const std::string names[] = {"good.pdf", "say \"hi\".pdf", "back\\slash.pdf", "tab\there.pdf", "two\nlines.pdf",
                               "caf\xE9.pdf", "\xC3\xA9t\xC3\xA9.pdf"};
  std::string args = "check --json";
  for (const auto &n : names) {
    if (n == "good.pdf")
      add(n, linearized_bytes());
    else
      add(n, junk_bytes);
    args += " " + shell_quote(n);
  }
  args += " missing.pdf";
  auto r = quire(args);
  EXPECT_EQ(r.status, 1);

  // Python reads each line as JSON and writes it back in one canonical form.
  write_file(dir.file("out.jsonl"), r.out);
  auto canon = run_command(
      "python3 -c 'import json, sys\n"
      "for line in open(sys.argv[1], encoding=\"utf-8\"):\n"
      "    print(json.dumps(json.loads(line), sort_keys=True))' " +
      shell_quote(dir.file("out.jsonl")));
  ASSERT_EQ(canon.status, 0) << r.out;
  auto small = [](const std::string &path) {
    return "{\"linearized\": false, \"message\": \"file '" + path + "' is too small (" + std::to_string(junk_bytes.size()) + " bytes)\", \"path\": \"" +
           path + "\"}\n";
  };
  EXPECT_EQ(canon.out,
            "{\"linearized\": true, \"message\": \"\", \"path\": \"good.pdf\"}\n" + small("say \\\"hi\\\".pdf") +
                small("back\\\\slash.pdf") + small("tab\\there.pdf") + small("two\\nlines.pdf") +
                // Not UTF-8: the bytes of the path, and of the message that holds it, in base64.
                "{\"linearized\": false, \"message\": \"file 'caf\\ufffd.pdf' is too small (44 bytes)\", "
                "\"message_base64\": \"ZmlsZSAnY2Fm6S5wZGYnIGlzIHRvbyBzbWFsbCAoNDQgYnl0ZXMp\", "
                "\"path\": \"caf\\ufffd.pdf\", \"path_base64\": \"Y2Fm6S5wZGY=\"}\n" +
                small("\\u00e9t\\u00e9.pdf") +
                "{\"linearized\": false, \"message\": \"cannot stat 'missing.pdf'\", \"path\": \"missing.pdf\"}\n");
  EXPECT_TRUE(r.err.starts_with("quire: 'missing.pdf': No such file or directory\n"
                                 "quire: 8 files, 1 linearized, 7 not linearized; "))
      << r.err;
  EXPECT_EQ(r.err.find("quire optimize"), std::string::npos) << "no advice with --json";
}

// A name is shown on a terminal with every control character escaped, so
// that it stays on its line and sends the terminal nothing; a byte that is
// not UTF-8 is shown as its value.
TEST_F(CliTest, CheckTextEscapesControlCharactersInNames) {
  struct name_case {
    std::string name;
    std::string shown;
  };
  const name_case cases[] = {
      {"two\nlines.pdf", "two\\nlines.pdf"},
      {"red\x1b[31m.pdf", "red\\x1b[31m.pdf"},
      {"bell\a\r.pdf", "bell\\x07\\r.pdf"},
      {"csi\xC2\x9B" "2J.pdf", "csi\\xc2\\x9b2J.pdf"},  // U+009B, a C1 control
      {"caf\xE9.pdf", "caf\\xe9.pdf"},
      {"back\\slash.pdf", "back\\\\slash.pdf"},
      {"\xC3\xA9t\xC3\xA9.pdf", "\xC3\xA9t\xC3\xA9.pdf"},  // UTF-8 stays as it is
  };
  for (const auto &c : cases) {
    add(c.name, junk_bytes);
    auto r = quire("check " + shell_quote(c.name));
    EXPECT_EQ(r.status, 1) << c.shown;
    EXPECT_EQ(r.out, c.shown + ": not linearized: file '" + c.shown + "' is too small (44 bytes)\n");
  }
  // The same care on standard error.
  add("in\x1b.pdf", junk_bytes);
  auto opt = quire("optimize " + shell_quote("in\x1b.pdf") + " out.pdf");
  EXPECT_EQ(opt.err, "quire: cannot linearize: no valid PDF objects found in 'in\\x1b.pdf'\n"
                     "quire: 'in\\x1b.pdf' is not a PDF file\n");
}

// Advice to linearize only for a PDF file that is not linearized; for a file
// that cannot be read, the system's reason (a folder is a usage error, in
// folder_args_test.cpp).
TEST_F(CliTest, CheckGivesTheRealCauseAndAdvisesOptimizeOnlyForPdfFiles) {
  struct check_case {
    std::string file;
    std::string out;
    std::string err;
  };
  add_sample("plain.pdf");
  add("junk.pdf", junk_bytes);
  add("text.txt", std::string(2000, 'x'));
  const std::string advice = "quire: 'quire optimize --in-place FILE...' linearizes PDF files\n";
  const check_case cases[] = {
      {"plain.pdf", "plain.pdf: not linearized: /Linearized key missing in first object dictionary\n", advice},
      {"text.txt", "text.txt: not linearized: file does not start with %PDF-\n", ""},
      {"junk.pdf", "junk.pdf: not linearized: file 'junk.pdf' is too small (44 bytes)\n", ""},
      {"missing.pdf", "missing.pdf: not linearized: cannot stat 'missing.pdf'\n",
       "quire: 'missing.pdf': No such file or directory\n"},
      {"no/such.pdf", "no/such.pdf: not linearized: cannot stat 'no/such.pdf'\n",
       "quire: 'no/such.pdf': No such file or directory\n"},
  };
  for (const auto &c : cases) {
    auto r = quire("check " + c.file);
    EXPECT_EQ(r.status, 1) << c.file;
    EXPECT_EQ(r.out, c.out) << c.file;
    EXPECT_EQ(r.err, c.err) << c.file;
  }
  auto none = quire("check -j 2 text.txt junk.pdf missing.pdf no/such.pdf");
  EXPECT_EQ(none.err.find("quire optimize"), std::string::npos) << "none of them is a PDF file: " << none.err;
  EXPECT_NE(none.err.find("quire: 'missing.pdf': No such file or directory\nquire: 'no/such.pdf': No such file or "
                          "directory\n"),
            std::string::npos)
      << none.err;
}
