// 'quire ... -j N': worker processes, the order of the output, a worker that
// crashes, and the progress line.
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

namespace {

// The environment that puts the test's fault library in front of the C
// library's file calls (see fault_preload.c), logging to LOG. It works on a
// command that loads the C library dynamically, QUIRE_CLI_FOR_FAULTS. Under
// AddressSanitizer the fault library comes before the sanitizer's runtime,
// which the sanitizer is told to allow.
std::string faults(const std::string &log) {
  return "ASAN_OPTIONS=\"$ASAN_OPTIONS:verify_asan_link_order=0\" QUIRE_TEST_LOG=" + shell_quote(log) +
         " LD_PRELOAD=" + shell_quote(QUIRE_CLI_FAULT);
}

// 'worker_pids()' - the distinct processes that the log shows.
std::set<std::string> worker_pids(const std::string &log) {
  std::set<std::string> pids;
  std::ifstream f(log);
  std::string pid, path;
  while (f >> pid >> path) pids.insert(pid);
  return pids;
}

}  // namespace

TEST_F(CliTest, OutputFollowsTheArgumentsWhateverFinishesFirst) {
  // slow-a.pdf is held back, so the other workers finish first.
  std::string args;
  for (const char *n : {"slow-a.pdf", "b.pdf", "c.pdf", "d.pdf"}) args += " " + add_sample(n);
  std::string log = dir.file("log");
  auto r = quire("check -j 3" + args, faults(log), QUIRE_CLI_FOR_FAULTS);
  EXPECT_EQ(r.status, 1);
  std::string reason = ": not linearized: /Linearized key missing in first object dictionary\n";
  EXPECT_EQ(r.out, "slow-a.pdf" + reason + "b.pdf" + reason + "c.pdf" + reason + "d.pdf" + reason);
  EXPECT_EQ(worker_pids(log).size(), 3u);

  std::remove(log.c_str());
  auto opt = quire("optimize --in-place -v -j 2" + args, faults(log), QUIRE_CLI_FOR_FAULTS);
  EXPECT_EQ(opt.status, 0) << opt.err;
  std::istringstream lines(opt.out);
  std::string line;
  for (const char *n : {"slow-a.pdf", "b.pdf", "c.pdf", "d.pdf"}) {
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_TRUE(line.starts_with(std::string(n) + ": linearized (")) << line;
  }
  EXPECT_EQ(worker_pids(log).size(), 2u);
  EXPECT_EQ(quire("check" + args).status, 0);
}

TEST_F(CliTest, AWorkerThatCrashesCostsOnlyItsFile) {
  add_sample("a.pdf");
  add_sample("crash.pdf");
  add_sample("c.pdf");
  std::string crash_before = content("crash.pdf");
  for (const char *jobs : {"-j 1", "-j 2"}) {
    auto r = quire(std::string("optimize --in-place -v ") + jobs + " a.pdf crash.pdf c.pdf", faults(dir.file("log")),
                   QUIRE_CLI_FOR_FAULTS);
    EXPECT_EQ(r.status, 1) << jobs;
    EXPECT_TRUE(r.out.starts_with("a.pdf: linearized (")) << jobs << r.out;
    EXPECT_NE(r.out.find("\nc.pdf: linearized ("), std::string::npos) << jobs << r.out;
    EXPECT_NE(r.err.find("quire: cannot linearize 'crash.pdf': the worker process was killed by signal 11"),
              std::string::npos)
        << jobs << r.err;
    EXPECT_NE(r.err.find("please report it"), std::string::npos) << jobs << r.err;
    EXPECT_EQ(content("crash.pdf"), crash_before) << jobs;

    auto c = quire(std::string("check ") + jobs + " crash.pdf a.pdf", faults(dir.file("log")),
                   QUIRE_CLI_FOR_FAULTS);
    EXPECT_EQ(c.status, 1) << jobs;
    EXPECT_EQ(c.out, "crash.pdf: not linearized: the worker process was killed by signal 11 (Segmentation fault)\n"
                     "a.pdf: linearized\n")
        << jobs;
    EXPECT_TRUE(c.err.starts_with("quire: cannot check 'crash.pdf': the worker process was killed by signal 11 "
                                  "(Segmentation fault); this is a fault in quire; please report it, with the file "
                                  "if you can\nquire: 2 files, 1 linearized, 1 not linearized; "))
        << jobs << c.err;
    EXPECT_EQ(c.err.find("quire optimize"), std::string::npos) << "a crash is no reason to linearize";
  }
}

TEST_F(CliTest, ProgressLineOnlyOnATerminal) {
  add_sample("a.pdf");
  add_sample("b.pdf");
  auto piped = quire("check a.pdf b.pdf");
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;

  if (!tool_available("script")) GTEST_SKIP() << "script (util-linux) is not installed";
  // script gives the command a terminal; what it prints there comes back on
  // script's standard output.
  auto r = run_command("cd " + shell_quote(dir.path().string()) + " && script -qec " +
                       shell_quote(shell_quote(cli_path()) + " check a.pdf b.pdf") + " /dev/null");
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.out.find("\r\033[Kquire: 2/2 files (100%)"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("quire: 2 files, 0 linearized, 2 not linearized"), std::string::npos) << r.out;
  auto one = run_command("cd " + shell_quote(dir.path().string()) + " && script -qec " +
                         shell_quote(shell_quote(cli_path()) + " check a.pdf") + " /dev/null");
  EXPECT_EQ(one.out.find("files ("), std::string::npos) << one.out;
}
