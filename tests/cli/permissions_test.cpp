// Failures that only another user meets: a file it may not read, a folder it
// may not write, a file in a sticky folder that it does not own. The command
// runs as the user nobody (setpriv), which needs root to set up.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "cli/cli_fixture.h"

using namespace quire_test;

TEST_F(CliTest, AnotherUserIsToldTheSystemsReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to run the command as another user";
  if (!tool_available("setpriv")) GTEST_SKIP() << "setpriv (util-linux) is not installed";
  const std::string as_nobody = "setpriv --reuid=65534 --regid=65534 --clear-groups";
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  add_sample("pub.pdf");
  add_sample("secret.pdf");
  ASSERT_EQ(::chmod(dir.file("secret.pdf").c_str(), 0600), 0);
  fs::create_directory(dir.file("ro"));
  fs::create_directory(dir.file("sticky"));
  ASSERT_EQ(::chmod(dir.file("sticky").c_str(), 01777), 0);
  add("sticky/root.pdf", "root's file, which others may write but not replace");
  ASSERT_EQ(::chmod(dir.file("sticky/root.pdf").c_str(), 0666), 0);

  struct user_case {
    std::string args;
    std::string out;
    std::string err;
  };
  const user_case cases[] = {
      {"optimize secret.pdf /tmp/never.pdf", "",
       "quire: cannot linearize: cannot open file 'secret.pdf'\nquire: 'secret.pdf': Permission denied\n"},
      {"check secret.pdf", "secret.pdf: not linearized: cannot open 'secret.pdf'\n",
       "quire: 'secret.pdf': Permission denied\n"},
      {"optimize pub.pdf ro/out.pdf", "",
       "quire: cannot linearize 'pub.pdf': cannot open 'ro/out.pdf' for writing\n"
       "quire: Permission denied; check that the folder 'ro' can be written to\n"},
      // The new file is written beside it; the rename is refused.
      {"optimize pub.pdf sticky/root.pdf", "",
       "quire: cannot linearize 'pub.pdf': cannot write 'sticky/root.pdf'\n"
       "quire: Operation not permitted; replacing a file needs the right to write its folder (and in a folder "
       "such as /tmp, whose sticky bit is set, to own the file)\n"},
  };
  for (const auto &c : cases) {
    auto r = quire(c.args, as_nobody);
    EXPECT_EQ(r.status, 1) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  EXPECT_EQ(content("sticky/root.pdf"), "root's file, which others may write but not replace");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("sticky")), fs::directory_iterator()), 1)
      << "no temporary file is left";
  EXPECT_FALSE(fs::exists("/tmp/never.pdf"));
}
