// 'quire optimize' into whatever a shell can give as OUT: descriptors,
// pipes, links, loops; what --in-place refuses; the mode of a new file; and
// what the command says when a replaced file cannot keep its owner, group,
// attributes or other links.
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_fixture.h"
#include "support/pdf_doc.h"

using namespace quire_test;

namespace {

// A PDF file with a content stream of 256 KiB: more than a pipe holds.
std::string big_pdf() {
  pdf_doc d;
  d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R >>")
      .stream(4, "", std::string(256 * 1024, '%'));
  return d.table("/Root 1 0 R");
}

ino_t inode_of(const std::string &path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st.st_ino;
}

}  // namespace

// A descriptor is written through, at its offset and in its append mode, and
// nothing is renamed over the file it names; a pipe and a FIFO are written
// directly.
TEST_F(CliTest, OutputThroughDescriptorsAndPipes) {
  add("in.pdf", big_pdf());
  ASSERT_EQ(quire("optimize in.pdf ref.pdf").status, 0);
  const std::string ref = content("ref.pdf");
  struct path_case {
    const char *name;
    std::string shell;     // Q is the command
    const char *file;      // the file that receives the output
    std::string expected;  // its content afterwards
  };
  const path_case cases[] = {
      {"/dev/stdout appending to a log", "Q optimize in.pdf /dev/stdout >> app.log", "app.log", "KEEP\n" + ref},
      {"/dev/stderr appending to a log", "Q optimize in.pdf /dev/stderr 2>> app.log", "app.log", "KEEP\n" + ref},
      {"/dev/fd/3 appending", "Q optimize in.pdf /dev/fd/3 3>> app.log", "app.log", "KEEP\n" + ref},
      {"/proc/self/fd/3 appending", "Q optimize in.pdf /proc/self/fd/3 3>> app.log", "app.log", "KEEP\n" + ref},
      {"/dev/fd/3 at its offset", "{ printf HEAD >&3; Q optimize in.pdf /dev/fd/3; } 3> app.log", "app.log",
       "HEAD" + ref},
      {"/dev/stdout over a log, at offset 0", "Q optimize in.pdf /dev/stdout > app.log", "app.log", ref},
      {"a link to /dev/stdout", "ln -s /dev/stdout link.pdf && Q optimize in.pdf link.pdf >> app.log", "app.log",
       "KEEP\n" + ref},
      {"/dev/stdout into a pipe", "Q optimize in.pdf /dev/stdout | cat > piped.pdf", "piped.pdf", ref},
      {"a FIFO", "mkfifo fifo && { cat fifo > piped.pdf & Q optimize in.pdf fifo; wait; }", "piped.pdf", ref},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    add("app.log", "KEEP\n");
    const ino_t log_inode = inode_of(dir.file("app.log"));
    std::string shell = c.shell;
    shell.replace(shell.find('Q'), 1, shell_quote(cli_path()));
    // The command's status, whatever the pipeline's is.
    shell = "{ " + shell + "; echo $? > status; }";
    auto r = run_command("cd " + shell_quote(dir.path().string()) + " && timeout 60 sh -c " + shell_quote(shell));
    EXPECT_EQ(content("status"), "0\n");
    EXPECT_TRUE(content(c.file) == c.expected) << content(c.file).size() << " bytes, not " << c.expected.size();
    EXPECT_EQ(inode_of(dir.file("app.log")), log_inode) << "app.log was replaced";
    for (const auto &e : fs::directory_iterator(dir.path()))
      EXPECT_FALSE(e.path().filename().string().starts_with(".quire-")) << e.path();
    fs::remove(dir.file("link.pdf"));
    fs::remove(dir.file("fifo"));
    fs::remove(dir.file("piped.pdf"));
  }

  // A descriptor that is not open, or open only for reading, cannot be written.
  for (const char *args : {"optimize in.pdf /dev/fd/7 7<&-", "optimize in.pdf /dev/fd/7 7< in.pdf"}) {
    auto r = quire(args);
    EXPECT_EQ(r.status, 1) << args;
    EXPECT_TRUE(r.err.starts_with("quire: cannot linearize 'in.pdf': cannot open '/dev/fd/7' for writing"))
        << args << ": " << r.err;
  }
}

// --in-place replaces regular files only; anything else is refused with a
// message, without being opened, and the other files are done all the same.
TEST_F(CliTest, InPlaceRefusesWhatIsNotARegularFile) {
  add_sample("a.pdf");
  add_sample("c.pdf");
  add("app.log", "KEEP\n");
  ASSERT_EQ(mkfifo(dir.file("fifo.pdf").c_str(), 0644), 0);
  fs::create_symlink("/dev/null", dir.file("null.pdf"));
  struct refusal {
    const char *name;
    std::string file;
  };
  const refusal cases[] = {
      {"a FIFO", "fifo.pdf"},
      {"a link to a device", "null.pdf"},
      {"a descriptor", "/dev/stdout"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    add_sample("a.pdf");
    add_sample("c.pdf");
    auto r = quire("optimize --in-place -j 2 a.pdf " + c.file + " c.pdf >> app.log", "timeout 60");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("quire: cannot linearize (the file is unchanged): cannot replace '" + c.file +
                         "': it is not a regular file\nquire: --in-place replaces regular files only"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(quire("check a.pdf c.pdf").status, 0);
    EXPECT_EQ(content("app.log"), "KEEP\n");
  }
  EXPECT_TRUE(fs::is_fifo(dir.file("fifo.pdf")));
  EXPECT_TRUE(fs::is_symlink(dir.file("null.pdf")));
}

// A loop of links as OUT is refused with the system's reason; the links stay.
TEST_F(CliTest, LoopOfLinksAsOutputIsRefused) {
  add_sample("in.pdf");
  fs::create_symlink("self.pdf", dir.file("self.pdf"));
  fs::create_symlink("two.pdf", dir.file("one.pdf"));
  fs::create_symlink("one.pdf", dir.file("two.pdf"));
  for (const char *out : {"self.pdf", "one.pdf"}) {
    auto r = quire(std::string("optimize in.pdf ") + out);
    EXPECT_EQ(r.status, 1) << out;
    EXPECT_EQ(r.err, "quire: cannot linearize 'in.pdf': cannot open '" + std::string(out) +
                         "' for writing: Too many levels of symbolic links\n");
  }
  EXPECT_EQ(fs::read_symlink(dir.file("self.pdf")), "self.pdf");
  EXPECT_EQ(fs::read_symlink(dir.file("one.pdf")), "two.pdf");
  EXPECT_EQ(fs::read_symlink(dir.file("two.pdf")), "one.pdf");
}

// A new file takes the input's permission bits less the umask, as cp does:
// never more widely readable than the input.
TEST_F(CliTest, NewOutputTakesTheInputsMode) {
  add_sample("in.pdf");
  struct mode_case {
    mode_t input, umask, expected;
  };
  const mode_case cases[] = {
      {0600, 022, 0600}, {0640, 022, 0640}, {0644, 022, 0644},
      {0666, 022, 0644}, {0644, 077, 0600}, {04755, 022, 0755},
  };
  for (const auto &c : cases) {
    ASSERT_EQ(chmod(dir.file("in.pdf").c_str(), c.input), 0);
    fs::remove(dir.file("new.pdf"));
    char umask_text[16];
    std::snprintf(umask_text, sizeof umask_text, "%03o", static_cast<unsigned>(c.umask));
    auto r = quire("optimize in.pdf new.pdf", std::string("umask ") + umask_text + " &&");
    ASSERT_EQ(r.status, 0) << r.err;
    struct stat st {};
    ASSERT_EQ(stat(dir.file("new.pdf").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.expected) << std::oct << c.input << " with umask " << c.umask;
  }
}

// What a replaced file cannot keep is said on standard error, for that file:
// the owner and the group (here as a user who owns neither, with and
// without the file's group among its groups), an attribute it may not set,
// other hard links.
TEST_F(CliTest, InPlaceSaysWhatTheReplacedFileCouldNotKeep) {
  if (geteuid() != 0 || !tool_available("setpriv")) GTEST_SKIP() << "needs root and setpriv to act as another user";
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  constexpr uid_t user = 65534;
  constexpr gid_t staff = 4242, other = 4343;
  struct keep_case {
    const char *name;
    gid_t file_group;
    std::string groups;  // the user's groups
    bool security_attribute;
    bool hard_link;
    std::string said;  // after "quire: 'doc.pdf': "; "" for nothing
  };
  const keep_case cases[] = {
      {"the user is in the file's group", staff, "4242", false, false,
       "the new file could not keep the owner uid 0 (it has 65534)"},
      {"the user is not in the file's group", other, "4242", false, false,
       "the new file could not keep the owner uid 0 (it has 65534), the group gid 4343 (it has 65534)"},
      {"an attribute only root may set", staff, "4242", true, false,
       "the new file could not keep the owner uid 0 (it has 65534), the extended attribute 'security.quire-test'"},
      {"another hard link", staff, "4242", false, true,
       "the new file could not keep the owner uid 0 (it has 65534); 1 other hard link still names the old content"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string doc = add_sample("doc.pdf");
    const std::string path = dir.file(doc);
    ASSERT_EQ(chown(path.c_str(), 0, c.file_group), 0);
    ASSERT_EQ(chmod(path.c_str(), 0666), 0);
    if (c.security_attribute && setxattr(path.c_str(), "security.quire-test", "1", 1, 0) != 0)
      GTEST_SKIP() << "this file system takes no security attributes";
    fs::remove(dir.file("other-link.pdf"));
    if (c.hard_link) fs::create_hard_link(path, dir.file("other-link.pdf"));
    auto r = quire("optimize --in-place doc.pdf",
                   "setpriv --reuid=65534 --regid=65534 --groups=" + c.groups + " --");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, c.said.empty() ? "" : "quire: 'doc.pdf': " + c.said + "\n");
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_gid, c.file_group == staff ? staff : 65534u);
    EXPECT_EQ(quire("check doc.pdf").status, 0);
    if (c.hard_link) EXPECT_EQ(content("other-link.pdf"), read_file(sample_path()));
    fs::remove(path);
  }
}
