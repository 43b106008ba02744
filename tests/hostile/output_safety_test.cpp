// What a run leaves at output_path when it fails, the way runs fail in the
// field: a bad input, a full disk (a file-size limit, and a small tmpfs where
// it can be mounted), a missing folder, the input itself as the output, and a
// process killed while it writes. The old file must stay byte for byte as it
// was, and no temporary file may stay behind where the run could clean up.
// And what a successful run keeps of the file it replaces: owner, group,
// mode, extended attributes, and what becomes of other hard links.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <functional>
#include <sstream>
#include <vector>

#include "write/output_hooks.h"

#include "hostile/guard.h"
#include "hostile/hostile_inputs.h"
#include "hostile/probe.h"
#include "support/test_support.h"

namespace {

namespace fs = quire_test::fs;
using quire_hostile::probe;
using quire_test::read_file;
using quire_test::temp_dir;
using quire_test::write_file;

constexpr unsigned guard_seconds = 300;
const std::string old_output = "%PDF-1.4\nthe old output, which must survive\n%%EOF\n";

std::vector<std::string> names_in(const fs::path &dir) {
  std::vector<std::string> names;
  for (const auto &e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

// A document whose output takes many write calls: pages with their own
// content streams of some size.
std::string big_document(long pages) {
  quire_hostile::pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (long i = 0; i < pages; ++i) kids += std::to_string(10 + 2 * i) + " 0 R ";
  p.obj(2, "<< /Type /Pages /MediaBox [0 0 200 200] /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  const std::string content(1000, 'x');
  for (long i = 0; i < pages; ++i) {
    p.obj(10 + 2 * i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(11 + 2 * i) + " 0 R >>");
    p.stream(11 + 2 * i, "", "% page " + std::to_string(i) + "\n" + content);
  }
  p.trailer();
  return p.bytes;
}

// 'optimize_in_child()' - quire_optimize in a child under the given
// file-size limit (0: none) and SIGXFSZ disposition; the probe's text.
quire_hostile::guarded_result optimize_in_child(const std::string &in, const std::string &out, rlim_t fsize = 0,
                                                bool ignore_xfsz = true) {
  return quire_hostile::run_guarded(
      [&] {
        if (fsize) {
          if (ignore_xfsz) std::signal(SIGXFSZ, SIG_IGN);
          rlimit lim{fsize, fsize};
          setrlimit(RLIMIT_FSIZE, &lim);
        }
        probe p;
        p.rc = quire_optimize(in.c_str(), out.c_str());
        p.msg = quire_last_error();
        p.kind = quire::last_error_kind();
        return p.serialize();
      },
      guard_seconds);
}

// Every failure before the write leaves the old output and nothing else.
TEST(OutputSafety, FailedRunLeavesTheOldOutput) {
  struct failing_input {
    const char *name;
    std::string bytes;  // empty: the input does not exist
    quire::error_kind kind;
  };
  quire_hostile::pdf_text encrypted;
  encrypted.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").trailer("/Root 1 0 R /Encrypt 5 0 R");
  quire_hostile::pdf_text inline_kids;
  inline_kids.obj(1, "<< /Type /Catalog /Pages 2 0 R >>").obj(2, "<< /Type /Pages /Kids [<< /Type /Page >>] >>");
  const failing_input cases[] = {
      {"missing input", "", quire::error_kind::cannot_open_input},
      {"not a PDF", "just some text", quire::error_kind::no_objects},
      {"encrypted", encrypted.bytes, quire::error_kind::unreadable_encryption},
      {"inline page dictionary", inline_kids.bytes, quire::error_kind::inline_page_kids},
      {"object number past the limit", quire_hostile::numbered_object("8388608"),
       quire::error_kind::object_numbers_out_of_range},
  };
  for (const failing_input &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    if (!c.bytes.empty()) write_file(in, c.bytes);
    write_file(out, old_output);
    const auto before = names_in(dir.path());
    auto r = optimize_in_child(in, out);
    ASSERT_TRUE(r.ok()) << r.describe();
    probe p = probe::parse(r.out);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.kind, c.kind) << p.msg;
    EXPECT_TRUE(quire_fuzz::is_known_message(p.msg, p.kind, quire::error_source::optimize)) << p.msg;
    EXPECT_EQ(read_file(out), old_output);
    EXPECT_EQ(names_in(dir.path()), before);
  }
}

// A file-size limit makes the writes fail part-way (with SIGXFSZ ignored, as
// a host that handles it would): the run fails with its message, the old
// output stays, the temporary file is removed.
TEST(OutputSafety, WriteFailurePartWayLeavesTheOldOutput) {
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, big_document(300));
  write_file(out, old_output);
  auto r = optimize_in_child(in, out, 64 * 1024);
  ASSERT_TRUE(r.ok()) << r.describe();
  probe p = probe::parse(r.out);
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.msg, "cannot write '" + out + "'");
  EXPECT_EQ(read_file(out), old_output);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.pdf", "out.pdf"}));
}

// A full file system: a tmpfs of 64 KiB that holds the old output. Mounting
// needs root; elsewhere the file-size limit above stands for it.
TEST(OutputSafety, FullDiskLeavesTheOldOutput) {
  temp_dir dir;
  const std::string mnt = dir.file("small");
  fs::create_directory(mnt);
  if (::mount("tmpfs", mnt.c_str(), "tmpfs", 0, "size=64k") != 0)
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno) << ")";
  struct unmount_at_end {
    std::string path;
    ~unmount_at_end() { ::umount2(path.c_str(), MNT_DETACH); }
  } unmount{mnt};

  const std::string in = dir.file("in.pdf"), out = mnt + "/out.pdf";
  write_file(in, big_document(300));
  write_file(out, old_output);
  auto r = optimize_in_child(in, out);
  ASSERT_TRUE(r.ok()) << r.describe();
  probe p = probe::parse(r.out);
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.msg, "cannot write '" + out + "'");
  EXPECT_EQ(read_file(out), old_output);
  EXPECT_EQ(names_in(mnt), (std::vector<std::string>{"out.pdf"}));
}

TEST(OutputSafety, MissingOutputFolder) {
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("no-such-folder/out.pdf");
  write_file(in, quire_hostile::tidy_document());
  auto r = optimize_in_child(in, out);
  ASSERT_TRUE(r.ok()) << r.describe();
  probe p = probe::parse(r.out);
  EXPECT_EQ(p.rc, 0);
  EXPECT_EQ(p.msg, "cannot open '" + out + "' for writing");
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"in.pdf"}));
}

// The input as its own output: a successful run replaces it with its
// linearized form, a failed one leaves it as it was.
TEST(OutputSafety, InputAsItsOwnOutput) {
  temp_dir dir;
  const std::string path = dir.file("doc.pdf");
  const std::string original = quire_hostile::tidy_document();
  write_file(path, original);
  ASSERT_EQ(quire_optimize(path.c_str(), path.c_str()), 1) << quire_last_error();
  EXPECT_EQ(quire_check(path.c_str()), 1) << quire_last_error();
  const std::string once = read_file(path);
  EXPECT_NE(once, original);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"doc.pdf"}));

  // Failing in place: a file-size limit during the write.
  write_file(path, original);
  auto r = optimize_in_child(path, path, 1024);
  ASSERT_TRUE(r.ok()) << r.describe();
  EXPECT_EQ(probe::parse(r.out).rc, 0);
  EXPECT_EQ(read_file(path), original);
  EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"doc.pdf"}));
}

// A file-size limit with SIGXFSZ at its default action (which would end the
// process) makes the run fail cleanly: the library holds the signal back
// while it writes, so the old output stays and no temporary file is left.
// A process killed by SIGKILL as soon as the first bytes of the new file
// appear leaves at output_path the old file, byte for byte, or (when the kill
// came after the replacement) the complete new one. A temporary file may stay
// behind there: nothing runs after SIGKILL.
TEST(OutputSafety, KilledDuringTheWrite) {
  temp_dir dir;
  const std::string doc = big_document(20000);
  const std::string in = dir.file("in.pdf"), ref = dir.file("ref.pdf");
  write_file(in, doc);
  ASSERT_EQ(quire_optimize(in.c_str(), ref.c_str()), 1) << quire_last_error();
  const std::string complete = read_file(ref);
  fs::remove(ref);

  for (bool in_place : {false, true}) {
    SCOPED_TRACE(in_place ? "input as output" : "separate output");
    const std::string out = in_place ? in : dir.file("out.pdf");
    const std::string before = in_place ? doc : old_output;

    // The file-size limit half way through the new file (after clearing what
    // an earlier SIGKILL may have left).
    for (const auto &name : names_in(dir.path()))
      if (name != "in.pdf" && name != "out.pdf") fs::remove(dir.path() / name);
    write_file(in, doc);
    if (!in_place) write_file(out, old_output);
    auto r = optimize_in_child(in, out, complete.size() / 2, false);
    ASSERT_TRUE(r.ok()) << r.describe();
    probe p = probe::parse(r.out);
    EXPECT_EQ(p.rc, 0);
    EXPECT_EQ(p.msg, "cannot write '" + out + "'");
    EXPECT_EQ(read_file(out), before);
    for (const auto &name : names_in(dir.path()))
      EXPECT_TRUE(name == "in.pdf" || name == "out.pdf") << name;

    // SIGKILL at the first write of a new file in the folder.
    write_file(in, doc);
    if (!in_place) write_file(out, old_output);
    for (const auto &name : names_in(dir.path()))
      if (name != "in.pdf" && name != "out.pdf") fs::remove(dir.path() / name);
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, dir.path().c_str(), IN_MODIFY), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      alarm(guard_seconds);
      _exit(quire_optimize(in.c_str(), out.c_str()) == 1 ? 0 : 1);
    }
    bool killed = false;
    for (int waited = 0; !killed && waited < 1000 * static_cast<int>(guard_seconds);) {
      pollfd pfd{watch, POLLIN, 0};
      if (poll(&pfd, 1, 10) <= 0) {
        waited += 10;
        int st;
        if (waitpid(pid, &st, WNOHANG) == pid) break;  // ended before any write was seen
        continue;
      }
      alignas(inotify_event) char events[4096];
      const ssize_t n = read(watch, events, sizeof events);
      for (ssize_t off = 0; off < n;) {
        const auto *ev = reinterpret_cast<const inotify_event *>(events + off);
        const std::string name = ev->len ? ev->name : "";
        if (name != "in.pdf" && name != "out.pdf") {
          kill(pid, SIGKILL);
          killed = true;
          break;
        }
        off += static_cast<ssize_t>(sizeof(inotify_event) + ev->len);
      }
    }
    close(watch);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(killed && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the run was not caught during its write";
    const std::string now = read_file(out);
    EXPECT_TRUE(now == before || now == complete) << "output of " << now.size() << " bytes is neither the old nor the new file";
  }
}

}  // namespace

namespace {

// What a replacement made of a file, as a child that ran it reports it.
struct replaced {
  int rc = -1;
  unsigned uid = 0, gid = 0, mode = 0;
  int owner_kept = -1, group_kept = -1;
  unsigned long long other_links = 0, bytes = 0, size = 0;
  std::string not_kept;  // names of attributes not kept, each followed by ','
};

// 'replace_as()' - quire_optimize(path, path) in a child that first takes
// the user's identity (uid, its first group as the group, all its groups),
// unless uid is 0.
replaced replace_as(const std::string &path, uid_t uid, const std::vector<gid_t> &groups) {
  auto r = quire_hostile::run_guarded(
      [&] {
        if (uid != 0 && (setgroups(groups.size(), groups.data()) != 0 || setgid(groups[0]) != 0 || setuid(uid) != 0))
          return std::string("cannot take the user's identity");
        const int rc = quire_optimize(path.c_str(), path.c_str());
        const quire::output_account &a = quire::last_output_account();
        struct stat st {};
        stat(path.c_str(), &st);
        std::string names;
        for (std::size_t at = 0; at < a.attribute_names_len;) {
          names += std::string(a.attribute_names + at) + ",";
          at += std::strlen(a.attribute_names + at) + 1;
        }
        char text[256];
        std::snprintf(text, sizeof text, "%d %u %u %o %d %d %llu %llu %llu ", rc, static_cast<unsigned>(st.st_uid),
                      static_cast<unsigned>(st.st_gid), static_cast<unsigned>(st.st_mode & 07777),
                      a.owner_kept ? 1 : 0, a.group_kept ? 1 : 0, static_cast<unsigned long long>(a.other_links),
                      static_cast<unsigned long long>(a.bytes), static_cast<unsigned long long>(st.st_size));
        return text + names;
      },
      guard_seconds);
  replaced out;
  EXPECT_TRUE(r.ok()) << r.describe();
  std::istringstream in(r.out);
  in >> out.rc >> out.uid >> out.gid >> std::oct >> out.mode >> std::dec >> out.owner_kept >> out.group_kept >>
      out.other_links >> out.bytes >> out.size;
  in >> out.not_kept;
  return out;
}

std::string attribute(const std::string &path, const char *name) {
  char value[256];
  const ssize_t n = getxattr(path.c_str(), name, value, sizeof value);
  return n < 0 ? "(none)" : std::string(value, static_cast<std::size_t>(n));
}

constexpr uid_t nobody = 65534;
constexpr gid_t staff = 4242, other_group = 4343;

}  // namespace

// The owner and the group are each kept where the caller may set them: root
// keeps both; a user who is not the owner keeps the group when it belongs to
// it. Set-user-ID and set-group-ID go with an owner or a group not kept.
TEST(OutputSafety, OwnerAndGroupAreKeptEachOnItsOwn) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to give files to other users";
  struct owner_case {
    const char *name;
    uid_t file_uid;
    gid_t file_gid;
    mode_t file_mode;
    uid_t caller;
    std::vector<gid_t> groups;
    unsigned uid, gid, mode;
    bool owner_kept, group_kept;
  };
  const owner_case cases[] = {
      {"root keeps any owner and group", 1234, 5678, 06755, 0, {0}, 1234, 5678, 06755, true, true},
      {"a user in the file's group", 0, staff, 0664, nobody, {nobody, staff}, nobody, staff, 0664, false, true},
      {"a user outside the file's group", 0, staff, 0666, nobody, {nobody}, nobody, nobody, 0666, false, false},
      {"the owner, in the file's group", nobody, staff, 0664, nobody, {nobody, staff}, nobody, staff, 0664, true, true},
      {"set-user-ID goes with the owner", 0, staff, 06777, nobody, {nobody, staff}, nobody, staff, 02777, false, true},
      {"set-group-ID goes with the group", 0, other_group, 06777, nobody, {nobody, staff}, nobody, nobody, 0777, false,
       false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("doc.pdf");
    write_file(path, quire_hostile::tidy_document());
    ASSERT_EQ(chown(path.c_str(), c.file_uid, c.file_gid), 0);
    ASSERT_EQ(chmod(path.c_str(), c.file_mode), 0);
    const replaced r = replace_as(path, c.caller, c.groups);
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.uid, c.uid);
    EXPECT_EQ(r.gid, c.gid);
    EXPECT_EQ(r.mode, c.mode) << std::oct << r.mode;
    EXPECT_EQ(r.owner_kept, c.owner_kept ? 1 : 0);
    EXPECT_EQ(r.group_kept, c.group_kept ? 1 : 0);
    EXPECT_EQ(r.bytes, r.size);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"doc.pdf"});
  }
}

// Extended attributes are copied, an access control list among them, as far
// as the caller may set them; one it may not set is named in the account,
// one it cannot even see (trusted.*, for a user) is lost unnamed.
TEST(OutputSafety, ExtendedAttributesAreCopiedWhereTheyCanBe) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to set trusted and security attributes";
  // An access list in the kernel's format: version 2, then (tag, permissions,
  // id) entries: the owner rw, user 1234 r, the group rw, the mask rw, others rw.
  auto acl_entry = [](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    std::string e(8, '\0');
    std::memcpy(&e[0], &tag, 2);
    std::memcpy(&e[2], &perm, 2);
    std::memcpy(&e[4], &id, 4);
    return e;
  };
  const std::uint32_t version = 2, none = 0xFFFFFFFF;
  std::string acl(reinterpret_cast<const char *>(&version), 4);
  acl += acl_entry(0x01, 6, none) + acl_entry(0x02, 4, 1234) + acl_entry(0x04, 6, none) + acl_entry(0x10, 6, none) +
         acl_entry(0x20, 6, none);
  struct attribute_case {
    const char *name;
    uid_t caller;
    std::string not_kept;
    bool trusted_kept;
  };
  const attribute_case cases[] = {
      {"as root", 0, "", true},
      {"as a user", nobody, "security.quire-test,", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
    const std::string path = dir.file("doc.pdf");
    write_file(path, quire_hostile::tidy_document());
    ASSERT_EQ(chown(path.c_str(), c.caller, c.caller), 0);
    if (setxattr(path.c_str(), "user.colour", "blue", 4, 0) != 0 ||
        setxattr(path.c_str(), "trusted.quire-test", "t", 1, 0) != 0 ||
        setxattr(path.c_str(), "security.quire-test", "s", 1, 0) != 0 ||
        setxattr(path.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0)
      GTEST_SKIP() << "this file system does not take these attributes (" << std::strerror(errno) << ")";
    const std::string acl_before = attribute(path, "system.posix_acl_access");
    const replaced r = replace_as(path, c.caller, {c.caller});
    EXPECT_EQ(r.rc, 1);
    EXPECT_EQ(r.not_kept, c.not_kept);
    EXPECT_EQ(attribute(path, "user.colour"), "blue");
    EXPECT_EQ(attribute(path, "system.posix_acl_access"), acl_before);
    EXPECT_EQ(r.mode, 0666u) << std::oct << r.mode;
    EXPECT_EQ(attribute(path, "trusted.quire-test"), c.trusted_kept ? "t" : "(none)");
    EXPECT_EQ(attribute(path, "security.quire-test"), c.not_kept.empty() ? "s" : "(none)");
  }
}

// Other hard links to a replaced file keep naming its old content; the
// account counts them.
TEST(OutputSafety, OtherHardLinksKeepTheOldContent) {
  temp_dir dir;
  const std::string path = dir.file("doc.pdf");
  const std::string old = quire_hostile::tidy_document();
  write_file(path, old);
  fs::create_hard_link(path, dir.file("second.pdf"));
  fs::create_hard_link(path, dir.file("third.pdf"));
  const replaced r = replace_as(path, 0, {0});
  EXPECT_EQ(r.rc, 1);
  EXPECT_EQ(r.other_links, 2u);
  EXPECT_EQ(quire_check(path.c_str()), 1);
  EXPECT_EQ(read_file(dir.file("second.pdf")), old);
  EXPECT_EQ(read_file(dir.file("third.pdf")), old);
}
