// 'quire check --full': the findings under each file's verdict, the grades
// and --strict in the exit status, --json's faults, and -j.
#include <regex>
#include <string>

#include "check/linearized_fixture.h"
#include "cli/cli_fixture.h"

using namespace quire_test;

namespace {

// 'with_outline_table_at_shared()' - the fixture with its hint stream's /O
// giving the shared object table's offset: the outline table then reads as
// wrong, which is a deviation and nothing else.
std::string with_deviation(const std::string &pdf) {
  std::smatch m;
  std::regex_search(pdf, m, std::regex("/S (\\d+) /O (\\d+)"));
  std::string s = m[1], o = m[2];
  if (s.size() > o.size()) return "";
  s.insert(0, o.size() - s.size(), '0');
  std::string out = pdf;
  out.replace(static_cast<std::size_t>(m.position(2)), o.size(), s);
  return out;
}

// 'with_error()' - the fixture with /N one page short.
std::string with_error(const std::string &pdf) {
  std::string out = pdf;
  const std::size_t n = out.find("/N ") + 3;
  out[n] = static_cast<char>(out[n] - 1);
  return out;
}

}  // namespace

TEST_F(CliTest, CheckFullGradesAndExitStatus) {
  const std::string good = quire_check_test::linearize(quire_check_test::source_document());
  ASSERT_FALSE(good.empty());
  add("good.pdf", good);
  const std::string deviating = with_deviation(good);
  ASSERT_FALSE(deviating.empty());
  add("deviating.pdf", deviating);
  add("wrong.pdf", with_error(good));
  add_sample("plain.pdf");

  auto clean = quire("check --full good.pdf");
  EXPECT_EQ(clean.status, 0);
  EXPECT_EQ(clean.out, "good.pdf: linearized\n");

  // A deviation is reported; it fails the file only with --strict, whose
  // verdict then says so, and the advice follows the exit status.
  auto dev = quire("check --full deviating.pdf");
  EXPECT_EQ(dev.status, 0) << dev.out;
  EXPECT_TRUE(dev.out.starts_with("deviating.pdf: linearized\ndeviating.pdf: deviation: ")) << dev.out;
  EXPECT_EQ(dev.out.find(": error: "), std::string::npos) << dev.out;
  EXPECT_EQ(dev.err, "");
  auto strict = quire("check --full --strict deviating.pdf");
  EXPECT_EQ(strict.status, 1);
  EXPECT_EQ(strict.out, "deviating.pdf: linearized, with deviations" + dev.out.substr(dev.out.find('\n')));
  EXPECT_EQ(strict.err, "quire: 'quire optimize --in-place FILE...' linearizes them anew, without the deviations\n");

  // An error fails the file, strict or not.
  auto err = quire("check --full wrong.pdf");
  EXPECT_EQ(err.status, 1);
  EXPECT_TRUE(err.out.starts_with("wrong.pdf: linearized, with errors\nwrong.pdf: error: ")) << err.out;
  EXPECT_EQ(err.err, "quire: 'quire optimize --in-place FILE...' linearizes them anew, without the errors\n");
  EXPECT_NE(err.out.find("wrong.pdf: error: /N is 3, but the page tree holds 4 pages\n"), std::string::npos) << err.out;

  // A file that is not linearized keeps the header check's line alone.
  auto plain = quire("check --full plain.pdf");
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.out, "plain.pdf: not linearized: /Linearized key missing in first object dictionary\n");

  // Several files, in worker processes: the lines in the order of the
  // arguments, and the summary counts.
  auto all = quire("check --full -j 3 wrong.pdf good.pdf deviating.pdf plain.pdf");
  EXPECT_EQ(all.status, 1);
  EXPECT_TRUE(all.out.starts_with("wrong.pdf: linearized, with errors\nwrong.pdf: error: ")) << all.out;
  EXPECT_NE(all.out.find("\ngood.pdf: linearized\ndeviating.pdf: linearized\ndeviating.pdf: deviation: "),
            std::string::npos)
      << all.out;
  EXPECT_TRUE(all.out.ends_with("plain.pdf: not linearized: /Linearized key missing in first object dictionary\n"));
  EXPECT_TRUE(all.err.starts_with("quire: 4 files, 3 linearized, 1 not linearized, 1 with errors, 1 with deviations; "))
      << all.err;
  EXPECT_TRUE(all.err.ends_with("\nquire: 'quire optimize --in-place FILE...' linearizes PDF files\n")) << all.err;
}

TEST_F(CliTest, CheckFullJsonFaults) {
  if (!tool_available("python3")) GTEST_SKIP() << "python3 is not installed";
  const std::string good = quire_check_test::linearize(quire_check_test::source_document());
  ASSERT_FALSE(good.empty());
  add("good.pdf", good);
  add("wrong.pdf", with_error(good));
  auto r = quire("check --full --json good.pdf wrong.pdf");
  EXPECT_EQ(r.status, 1);
  write_file(dir.file("out.jsonl"), r.out);
  // Each line is one JSON object with today's keys and the faults.
  auto py = run_command("python3 -c " + shell_quote(R"(
import json, sys
for line in open(sys.argv[1]):
    o = json.loads(line)
    print(o["path"], o["linearized"], repr(o["message"]), len(o["faults"]))
    for f in o["faults"]:
        assert set(f) == {"grade", "what", "object", "offset", "table", "entry"}, f
        assert f["grade"] in ("error", "deviation")
        if f["what"].startswith("/N is"):
            print(f["grade"], f["object"] is not None, f["table"], f["entry"])
)") + " " + shell_quote(dir.file("out.jsonl")), true);
  EXPECT_EQ(py.status, 0) << py.out;
  EXPECT_TRUE(py.out.starts_with("good.pdf True '' 0\nwrong.pdf True '' ")) << py.out;
  EXPECT_NE(py.out.find("error True None None\n"), std::string::npos) << py.out;
}

TEST_F(CliTest, CheckStrictNeedsFull) {
  add_sample("plain.pdf");
  auto r = quire("check --strict plain.pdf");
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("check: --strict needs --full"), std::string::npos) << r.err;
}
