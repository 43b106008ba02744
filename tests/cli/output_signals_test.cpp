// 'quire optimize' ended by a signal while it writes: the old files stay as
// they were, no temporary file stays behind, and the command ends by the
// signal it was sent, its workers with it. The signal comes at the first
// write into a temporary file, sent by the preloaded output_preload.c, so
// every case is the same on every run.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_fixture.h"

using namespace quire_test;

namespace {

// How a run ended: by a signal, or by an exit status.
struct ending {
  int signal = 0;
  int status = -1;
};

// 'run_isolated()' - runs the command (linked to the C library dynamically,
// so that the shim can be loaded) in dir, with the shim and env added to the
// environment, in a process group of its own, so that a signal sent to the
// group reaches the command and its workers alone. It runs under a reaper
// process that waits for every process the command leaves (an orphaned
// worker comes to it), so the run is over, workers included, when this
// returns. Standard error goes to dir/.stderr. Under AddressSanitizer the
// shim comes before the sanitizer's runtime, which is told to allow it.
ending run_isolated(const temp_dir &dir, const std::vector<std::string> &args, const std::vector<std::string> &env) {
  std::vector<std::string> argv_text = {QUIRE_CLI_FOR_FAULTS};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  const char *asan = std::getenv("ASAN_OPTIONS");
  std::vector<std::string> env_text = {"LD_PRELOAD=" + std::string(QUIRE_CLI_OUTPUT_SHIM),
                                       "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":verify_asan_link_order=0"};
  for (char **e = environ; *e; ++e)
    if (std::strncmp(*e, "LD_PRELOAD=", 11) != 0 && std::strncmp(*e, "ASAN_OPTIONS=", 13) != 0)
      env_text.push_back(*e);
  env_text.insert(env_text.end(), env.begin(), env.end());
  std::vector<char *> argv, envp;
  for (auto &a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto &e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  const std::string err = dir.file(".stderr");

  const pid_t reaper = fork();
  if (reaper == 0) {
    alarm(120);  // a guard: a run that never ends fails the test
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    const pid_t command = fork();
    if (command == 0) {
      setpgid(0, 0);
      if (chdir(dir.path().c_str()) != 0 || !freopen(err.c_str(), "w", stderr) || !freopen("/dev/null", "w", stdout))
        _exit(120);
      execve(argv[0], argv.data(), envp.data());
      _exit(121);
    }
    int status = 0;
    while (waitpid(command, &status, 0) < 0 && errno == EINTR) {
    }
    while (wait(nullptr) > 0 || errno == EINTR) {
    }
    _exit(WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status));
  }
  int status = 0;
  while (waitpid(reaper, &status, 0) < 0 && errno == EINTR) {
  }
  ending e;
  if (!WIFEXITED(status)) return e;  // the reaper's alarm: status -1
  const int code = WEXITSTATUS(status);
  if (code > 128)
    e.signal = code - 128;
  else
    e.status = code;
  return e;
}

// The temporary files in the folder.
std::vector<std::string> temporaries(const temp_dir &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir.path()))
    if (e.path().filename().string().starts_with(".quire-")) names.push_back(e.path().filename().string());
  return names;
}

}  // namespace

TEST_F(CliTest, SignalsDuringTheWriteRemoveTheTemporaryFile) {
  struct signal_case {
    const char *name;
    std::vector<std::string> args;
    int sig;
    const char *to;  // who the shim sends it to
  };
  const std::vector<std::string> one = {"optimize", "in.pdf", "out.pdf"};
  const std::vector<std::string> four = {"optimize", "--in-place", "-j", "4", "a.pdf", "b.pdf", "c.pdf", "d.pdf"};
  const signal_case cases[] = {
      {"SIGTERM during a run", one, SIGTERM, "self"},
      {"SIGINT during a run", one, SIGINT, "self"},
      {"SIGHUP during a run", one, SIGHUP, "self"},
      {"SIGINT to the process group of a run of two files", {"optimize", "--in-place", "a.pdf", "b.pdf"}, SIGINT,
       "group"},
      {"SIGINT to the process group of -j 4", four, SIGINT, "group"},
      {"SIGTERM to the parent of -j 4", four, SIGTERM, "leader"},
      {"SIGHUP to the parent of -j 4", four, SIGHUP, "leader"},
      // The parent cannot clean up after SIGKILL; its workers end by the
      // parent-death signal and remove their own temporary files.
      {"SIGKILL to the parent of -j 4", four, SIGKILL, "leader"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir run_dir;
    const std::string sample = read_file(sample_path());
    for (const char *name : {"in.pdf", "a.pdf", "b.pdf", "c.pdf", "d.pdf"}) write_file(run_dir.file(name), sample);
    write_file(run_dir.file("out.pdf"), "the old output");
    const ending e = run_isolated(run_dir, c.args,
                                  {"QUIRE_TEST_SIGNAL=" + std::to_string(c.sig), std::string("QUIRE_TEST_SIGNAL_TO=") + c.to});
    EXPECT_EQ(e.signal, c.sig) << "exit status " << e.status << ": " << read_file(run_dir.file(".stderr"));
    EXPECT_EQ(temporaries(run_dir), std::vector<std::string>{});
    EXPECT_EQ(read_file(run_dir.file("out.pdf")), "the old output");
    for (const char *name : {"in.pdf", "a.pdf", "b.pdf", "c.pdf", "d.pdf"})
      EXPECT_EQ(read_file(run_dir.file(name)), sample) << name;
  }
}

// SIGKILL leaves the temporary file (nothing runs after it); a later run
// neither fails on it nor removes it.
TEST_F(CliTest, AStaleTemporaryFileIsLeftAlone) {
  add_sample("in.pdf");
  add("out.pdf", "the old output");
  const ending killed = run_isolated(dir, {"optimize", "in.pdf", "out.pdf"}, {"QUIRE_TEST_SIGNAL=9"});
  EXPECT_EQ(killed.signal, SIGKILL);
  const std::vector<std::string> stale = temporaries(dir);
  ASSERT_EQ(stale.size(), 1u);
  EXPECT_EQ(content("out.pdf"), "the old output");

  auto r = quire("optimize in.pdf out.pdf");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(quire("check out.pdf").status, 0);
  EXPECT_EQ(temporaries(dir), stale);
}

// --sync: the new file is flushed before the rename, its folder after; without
// it, nothing is flushed.
TEST_F(CliTest, SyncFlushesTheFileBeforeTheRenameAndTheFolderAfter) {
  add_sample("in.pdf");
  add("out.pdf", "the old output");
  const std::string log = dir.file("io.log");
  const ending plain = run_isolated(dir, {"optimize", "in.pdf", "out.pdf"}, {"QUIRE_TEST_IO_LOG=" + log});
  EXPECT_EQ(plain.status, 0);
  const std::string plain_log = read_file(log);
  EXPECT_EQ(plain_log.find("fsync"), std::string::npos) << plain_log;
  EXPECT_NE(plain_log.find("rename ./.quire-"), std::string::npos) << plain_log;

  fs::remove(log);
  const ending synced = run_isolated(dir, {"optimize", "--sync", "in.pdf", "out.pdf"}, {"QUIRE_TEST_IO_LOG=" + log});
  EXPECT_EQ(synced.status, 0);
  std::vector<std::string> lines;
  {
    std::string text = read_file(log), line;
    for (char ch : text) {
      if (ch != '\n') {
        line += ch;
        continue;
      }
      lines.push_back(line);
      line.clear();
    }
  }
  ASSERT_EQ(lines.size(), 3u) << read_file(log);
  const std::string folder = fs::canonical(dir.path()).string();
  EXPECT_TRUE(lines[0].starts_with("fsync " + folder + "/.quire-")) << lines[0];
  EXPECT_TRUE(lines[1].starts_with("rename ./.quire-") && lines[1].ends_with(" out.pdf")) << lines[1];
  EXPECT_EQ(lines[2], "fsync " + folder);
  // The file flushed is the one renamed.
  EXPECT_EQ(lines[0].substr(std::string("fsync " + folder + "/").size()),
            lines[1].substr(std::string("rename ./").size(), lines[1].find(' ', 7) - std::string("rename ./").size()));
  EXPECT_EQ(quire("check out.pdf").status, 0);
}
