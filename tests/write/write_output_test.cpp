#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "core/error.h"
#include "layout_fixture.h"
#include "support/test_support.h"
#include "write/file_layout.h"
#include "write/hint_stream.h"
#include "write/output_hooks.h"
#include "write/output_target.h"
#include "write/write_output.h"

using namespace quire;
namespace fs = std::filesystem;

namespace {

// The two-page document, laid out and ready to write; with big_contents the
// second page's contents hold 256 KiB, more than a pipe buffers.
struct ready_file {
  layout_test::fixture f = layout_test::two_pages();
  file_layout lay;
  explicit ready_file(bool big_contents = false) {
    if (big_contents) {
      std::string data(256 * 1024, '%');
      layout_test::set_text(f.plan, 2, layout_test::stream_object(2, data, data.size() + 64));
    }
    plan_layout(f.run, f.plan, lay);
    EXPECT_TRUE(build_hint_stream(f.run, f.plan, lay.h0));
    EXPECT_TRUE(finish_layout(f.run, f.plan, lay));
  }
  bool write(const std::string &path) const { return write_output(path.c_str(), f.plan, lay); }
};

mode_t mode_of(const std::string &path) {
  struct stat st;
  EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Names in a folder, to see that no temporary file is left behind.
std::vector<std::string> names_in(const fs::path &dir) {
  std::vector<std::string> v;
  for (const auto &e : fs::directory_iterator(dir)) v.push_back(e.path().filename().string());
  std::sort(v.begin(), v.end());
  return v;
}

struct umask_guard {
  mode_t old;
  explicit umask_guard(mode_t m) : old(umask(m)) {}
  ~umask_guard() { umask(old); }
};

}  // namespace

TEST(WriteOutput, WritesEveryByteOnce) {
  ready_file r;
  quire_test::temp_dir dir;
  std::string path = dir.file("out.pdf");
  ASSERT_TRUE(r.write(path)) << g_err;
  std::string bytes = quire_test::read_file(path);
  EXPECT_EQ(static_cast<std::int64_t>(bytes.size()), r.lay.l);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"out.pdf"});
}

// A new file takes the input's permission bits less the umask: never more
// widely readable than the input, whatever the umask allows.
TEST(WriteOutput, NewFileGetsTheInputsModeLessTheUmask) {
  ready_file r;
  quire_test::temp_dir dir;
  struct mode_case {
    unsigned input;
    mode_t mask;
  };
  for (const mode_case c : {mode_case{0666, 022}, {0666, 077}, {0600, 022}, {0640, 002}, {0755, 027}, {0400, 0}}) {
    umask_guard g(c.mask);
    std::string path = dir.file("new-" + std::to_string(c.input) + "-" + std::to_string(c.mask) + ".pdf");
    ASSERT_TRUE(write_output(path.c_str(), r.f.plan, r.lay, c.input)) << g_err;
    EXPECT_EQ(mode_of(path), c.input & ~c.mask) << std::oct << c.input << " " << c.mask;
  }
}

TEST(WriteOutput, ExistingFileKeepsItsMode) {
  ready_file r;
  quire_test::temp_dir dir;
  std::string path = dir.file("old.pdf");
  quire_test::write_file(path, "old content");
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  umask_guard g(077);
  ASSERT_TRUE(r.write(path)) << g_err;
  EXPECT_EQ(mode_of(path), 0640u);
  EXPECT_EQ(static_cast<std::int64_t>(quire_test::read_file(path).size()), r.lay.l);
}

// The link stays a link, relative or absolute, and what it names is replaced;
// a dangling link gets its target created.
TEST(WriteOutput, SymlinkStaysALink) {
  ready_file r;
  quire_test::temp_dir dir;
  fs::create_directory(dir.path() / "real");
  std::string target = dir.file("real/target.pdf");
  quire_test::write_file(target, "old");
  struct row {
    std::string link, points_to, replaced;
  } rows[] = {
      {dir.file("rel.pdf"), "real/target.pdf", target},
      {dir.file("abs.pdf"), target, target},
      {dir.file("dangling.pdf"), "real/missing.pdf", dir.file("real/missing.pdf")},
  };
  for (const auto &row : rows) {
    quire_test::write_file(target, "old");
    fs::create_symlink(row.points_to, row.link);
    ASSERT_TRUE(r.write(row.link)) << g_err;
    EXPECT_TRUE(fs::is_symlink(row.link)) << row.link;
    EXPECT_EQ(fs::read_symlink(row.link).string(), row.points_to);
    EXPECT_EQ(static_cast<std::int64_t>(quire_test::read_file(row.replaced).size()), r.lay.l)
        << row.link;
  }
  // Only the targets are in real/, no temporary file.
  EXPECT_EQ(names_in(dir.path() / "real"), (std::vector<std::string>{"missing.pdf", "target.pdf"}));
}

// A write that fails half-way (here: the file size limit) leaves the old file
// as it was and no temporary file behind.
TEST(WriteOutput, FailedWriteLeavesOldFile) {
  ready_file r;
  quire_test::temp_dir dir;
  std::string path = dir.file("keep.pdf");
  const std::string old = "%PDF-1.4 the old bytes, which must survive";
  quire_test::write_file(path, old);

  rlimit before;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = before;
  small.rlim_cur = 1000;  // the file is 1606 bytes
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  bool ok = r.write(path);
  setrlimit(RLIMIT_FSIZE, &before);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(ok);
  EXPECT_EQ(std::string(g_err), "cannot write '" + path + "'");
  EXPECT_EQ(quire_test::read_file(path), old);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"keep.pdf"});
}

TEST(WriteOutput, OpenFailures) {
  ready_file r;
  quire_test::temp_dir dir;
  std::string missing_dir = dir.file("no/such/dir/out.pdf");
  EXPECT_FALSE(r.write(missing_dir));
  EXPECT_EQ(std::string(g_err), "cannot open '" + missing_dir + "' for writing");

  std::string a_dir = dir.file("sub");
  fs::create_directory(a_dir);
  EXPECT_FALSE(r.write(a_dir));
  EXPECT_EQ(std::string(g_err), "cannot open '" + a_dir + "' for writing");
  EXPECT_TRUE(fs::is_directory(a_dir));

  // A loop of links: the system's reason; the link stays.
  std::string loop = dir.file("loop.pdf");
  fs::create_symlink("loop.pdf", loop);
  EXPECT_FALSE(r.write(loop));
  EXPECT_EQ(std::string(g_err), "cannot open '" + loop + "' for writing: Too many levels of symbolic links");
  EXPECT_TRUE(fs::is_symlink(loop));
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"loop.pdf", "sub"}));

}

// What writing to `path` leaves in g_err ("written" when it succeeds), in a
// child process; as root, whom permissions do not bind, the child runs as
// nobody (uid and gid 65534).
std::string write_error_unprivileged(const std::string &path) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    std::string message;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0)) {
      message = "cannot become nobody";
    } else {
      ready_file r;
      message = r.write(path) ? "written" : g_err;
    }
    ssize_t n = write(fds[1], message.data(), message.size());
    _exit(n == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return message;
}

TEST(WriteOutput, PermissionFailures) {
  quire_test::temp_dir dir;
  chmod(dir.path().c_str(), 0755);  // the child, as nobody, may look in
  // A file that may not be written, and a folder where nothing may be created.
  std::string ro = dir.file("read-only.pdf");
  quire_test::write_file(ro, "old");
  chmod(ro.c_str(), 0444);
  EXPECT_EQ(write_error_unprivileged(ro), "cannot open '" + ro + "' for writing");
  EXPECT_EQ(quire_test::read_file(ro), "old");

  fs::create_directory(dir.path() / "locked");
  std::string in_locked = dir.file("locked/out.pdf");
  chmod(dir.file("locked").c_str(), 0555);
  EXPECT_EQ(write_error_unprivileged(in_locked), "cannot open '" + in_locked + "' for writing");
  EXPECT_FALSE(fs::exists(in_locked));
  chmod(dir.file("locked").c_str(), 0755);

  // The same child writes where it may: the failures above are the
  // permissions', not the child's.
  fs::create_directory(dir.path() / "open");
  chmod(dir.file("open").c_str(), 0777);
  EXPECT_EQ(write_error_unprivileged(dir.file("open/out.pdf")), "written");
}

// A device or a pipe is written directly, and every write is checked.
TEST(WriteOutput, NonRegularFilesWrittenDirectly) {
  ready_file r;
  if (access("/dev/full", W_OK) == 0) {
    EXPECT_FALSE(r.write("/dev/full"));
    EXPECT_STREQ(g_err, "cannot write '/dev/full'");
  }
  EXPECT_TRUE(r.write("/dev/null")) << g_err;

  quire_test::temp_dir dir;
  std::string fifo = dir.file("pipe");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = quire_test::read_file(fifo); });
  EXPECT_TRUE(r.write(fifo)) << g_err;
  reader.join();
  EXPECT_EQ(static_cast<std::int64_t>(got.size()), r.lay.l);
  EXPECT_TRUE(fs::is_fifo(fifo));

  // A reader that leaves early: the write fails, SIGPIPE does not end the
  // process, and none stays pending.
  ready_file big(true);
  std::thread quitter([&] {
    int fd = open(fifo.c_str(), O_RDONLY);
    char c;
    (void)!read(fd, &c, 1);
    close(fd);
  });
  EXPECT_FALSE(big.write(fifo));
  quitter.join();
  EXPECT_EQ(std::string(g_err), "cannot write '" + fifo + "'");
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// What an output path names: a descriptor of this process (however it is
// spelt), a file of another process's descriptor, a file to write directly,
// one to replace, one to create, or a loop.
TEST(OutputTarget, WhatAPathNames) {
  quire_test::temp_dir dir;
  quire_test::write_file(dir.file("regular.pdf"), "x");
  ASSERT_EQ(mkfifo(dir.file("fifo").c_str(), 0600), 0);
  fs::create_symlink("/dev/stderr", dir.file("to-stderr"));
  fs::create_symlink("/dev/fd", dir.file("fds"));
  fs::create_symlink("regular.pdf", dir.file("to-regular"));
  fs::create_symlink("missing.pdf", dir.file("dangling"));
  fs::create_symlink("b", dir.file("a"));
  fs::create_symlink("a", dir.file("b"));
  const std::string pid = std::to_string(getpid());
  struct target_case {
    std::string path;
    target_kind kind;
    int fd;            // descriptor
    std::string file;  // direct, replace, create
  };
  const target_case cases[] = {
      {"/dev/stdin", target_kind::descriptor, 0, ""},
      {"/dev/stdout", target_kind::descriptor, 1, ""},
      {"/dev/stderr", target_kind::descriptor, 2, ""},
      {"/dev/fd/7", target_kind::descriptor, 7, ""},
      {"/proc/self/fd/3", target_kind::descriptor, 3, ""},
      {"/proc/thread-self/fd/4", target_kind::descriptor, 4, ""},
      {"/proc/" + pid + "/fd/5", target_kind::descriptor, 5, ""},
      {dir.file("to-stderr"), target_kind::descriptor, 2, ""},
      {dir.file("fds") + "/6", target_kind::descriptor, 6, ""},
      {"/dev/../dev/fd/8", target_kind::descriptor, 8, ""},
      {"/proc/1/fd/0", target_kind::direct, -1, "/proc/1/fd/0"},
      {dir.file("fifo"), target_kind::direct, -1, dir.file("fifo")},
      {"/dev/null", target_kind::direct, -1, "/dev/null"},
      {dir.file("regular.pdf"), target_kind::replace, -1, dir.file("regular.pdf")},
      {dir.file("to-regular"), target_kind::replace, -1, dir.path().string() + "/regular.pdf"},
      {dir.file("new.pdf"), target_kind::create, -1, dir.file("new.pdf")},
      {dir.file("dangling"), target_kind::create, -1, dir.path().string() + "/missing.pdf"},
      {dir.file("a"), target_kind::refused, -1, ""},
      {dir.file("fds/not-a-number"), target_kind::create, -1, dir.file("fds/not-a-number")},
  };
  for (const auto &c : cases) {
    const output_target t = find_output_target(c.path.c_str());
    EXPECT_EQ(t.kind, c.kind) << c.path;
    if (c.kind == target_kind::descriptor) EXPECT_EQ(t.fd, c.fd) << c.path;
    if (c.kind == target_kind::refused) EXPECT_EQ(t.error, ELOOP) << c.path;
    if (!c.file.empty()) EXPECT_EQ(t.path, c.file) << c.path;
  }
}

// A descriptor is written at its offset, or at the end when it appends, and
// stays open; one open only for reading is refused.
TEST(WriteOutput, WritesThroughADescriptor) {
  ready_file r;
  quire_test::temp_dir dir;
  const std::string ref = dir.file("ref.pdf");
  ASSERT_TRUE(r.write(ref)) << g_err;
  const std::string expected = quire_test::read_file(ref);
  const std::string log = dir.file("log");
  for (int flags : {O_WRONLY | O_APPEND, O_WRONLY, O_RDWR}) {
    quire_test::write_file(log, "KEEP\n");
    const int fd = open(log.c_str(), flags);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, "more", 4), 4);  // an appending descriptor writes at the end all the same
    const std::string path = "/dev/fd/" + std::to_string(fd);
    EXPECT_TRUE(r.write(path)) << g_err;
    EXPECT_EQ(write(fd, "!", 1), 1) << "the descriptor stays open";
    close(fd);
    const std::string head = (flags & O_APPEND) ? "KEEP\nmore" : "more";
    EXPECT_EQ(quire_test::read_file(log), head + expected + "!") << flags;
    EXPECT_EQ(last_output_account().bytes, expected.size());
    EXPECT_FALSE(last_output_account().replaced);
  }
  const int ro = open(log.c_str(), O_RDONLY);
  ASSERT_GE(ro, 0);
  const std::string path = "/proc/self/fd/" + std::to_string(ro);
  EXPECT_FALSE(r.write(path));
  EXPECT_EQ(std::string(g_err), "cannot open '" + path + "' for writing");
  close(ro);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"log", "ref.pdf"}));
}
