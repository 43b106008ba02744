#include "write/replace_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/error.h"
#include "write/fd_writes.h"
#include "write/output_hooks.h"

namespace quire {

namespace {

// Names tried for the temporary file before giving up.
constexpr int max_temp_attempts = 64;

// 'open_temp()' - create a new file beside target with the given mode (less
// the umask) and publish its name, which goes to temp_path. A file of that
// name left by an earlier run is neither used nor removed: another name is
// tried.
int open_temp(const std::string &target, mode_t mode, std::string &temp_path) {
  const std::string dir = folder_of(target);
  for (int attempt = 0; attempt < max_temp_attempts; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, "/.quire-%ld-%lx-%d.tmp", static_cast<long>(getpid()),
                  static_cast<unsigned long>(now.tv_nsec) ^ static_cast<unsigned long>(now.tv_sec),
                  attempt);
    temp_path = dir + suffix;
    // Created and published as one step for a signal handler.
    ending_signals_held hold;
    int fd = open(temp_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0) {
      publish_temp_path(temp_path);
      return fd;
    }
    if (errno != EEXIST) return -1;
  }
  return -1;
}

// 'preallocate()' - give the new file at fd its blocks for len bytes before
// the writes fill them: a file system that would otherwise reserve and
// place every block as the write reaches it (ext4, XFS) then takes the
// writes faster. File systems in memory gain nothing and are left alone, as
// is any file system that cannot do it; the writes decide either way.
void preallocate(int fd, std::uint64_t len) {
  constexpr long tmpfs_magic = 0x01021994;
  constexpr long ramfs_magic = 0x858458f6;
  struct statfs fs {};
  if (len == 0 || fstatfs(fd, &fs) != 0) return;
  if (static_cast<long>(fs.f_type) == tmpfs_magic || static_cast<long>(fs.f_type) == ramfs_magic) return;
  (void)fallocate(fd, 0, 0, static_cast<off_t>(len));
}

// 'keep_owner_and_group()' - give the new file at fd the old file's owner
// and group, each on its own: a process that may not give away the file
// (any but root) may still give it the old group when it belongs to that
// group. Returns the mode for the new file: the old one, less set-user-ID
// or set-group-ID when the owner or the group it was meant for is not kept.
mode_t keep_owner_and_group(int fd, const struct stat &old, output_account &account) {
  struct stat now {};
  if (fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    if (fchown(fd, old.st_uid, old.st_gid) != 0 && now.st_gid != old.st_gid)
      (void)!fchown(fd, static_cast<uid_t>(-1), old.st_gid);
    (void)fstat(fd, &now);
  }
  account.old_uid = old.st_uid;
  account.old_gid = old.st_gid;
  account.new_uid = now.st_uid;
  account.new_gid = now.st_gid;
  account.owner_kept = now.st_uid == old.st_uid;
  account.group_kept = now.st_gid == old.st_gid;
  mode_t mode = old.st_mode & 07777;
  if (!account.owner_kept) mode &= ~static_cast<mode_t>(S_ISUID);
  if (!account.group_kept) mode &= ~static_cast<mode_t>(S_ISGID);
  return mode;
}

void note_attribute_not_kept(output_account &account, const char *name) {
  ++account.attributes_not_kept;
  const std::size_t len = std::strlen(name) + 1;
  if (account.attribute_names_len + len > sizeof account.attribute_names) return;
  std::memcpy(account.attribute_names + account.attribute_names_len, name, len);
  account.attribute_names_len += len;
}

// 'copy_attribute()' - set the attribute name of the file at from on the file
// at fd; true also when the new file has that value already (a security
// label that every new file of the folder gets).
bool copy_attribute(const std::string &from, const char *name, int fd, std::vector<char> &value,
                    std::vector<char> &have) {
  ssize_t len = getxattr(from.c_str(), name, nullptr, 0);
  if (len < 0) return false;
  value.resize(static_cast<std::size_t>(len));
  len = getxattr(from.c_str(), name, value.data(), value.size());
  if (len < 0) return false;
  if (fsetxattr(fd, name, value.data(), static_cast<std::size_t>(len), 0) == 0) return true;
  const ssize_t have_len = fgetxattr(fd, name, nullptr, 0);
  if (have_len != len) return false;
  have.resize(static_cast<std::size_t>(len));
  return fgetxattr(fd, name, have.data(), have.size()) == len &&
         std::memcmp(have.data(), value.data(), static_cast<std::size_t>(len)) == 0;
}

// 'copy_attributes()' - every extended attribute of the file at from that
// this process can list (access control lists and security labels
// included), set on the file at fd; those that cannot be set are noted.
void copy_attributes(const std::string &from, int fd, output_account &account) {
  std::vector<char> names;
  for (int tries = 0; tries < 4; ++tries) {
    ssize_t n = listxattr(from.c_str(), nullptr, 0);
    if (n <= 0) return;  // none, or none on this file system
    names.resize(static_cast<std::size_t>(n));
    n = listxattr(from.c_str(), names.data(), names.size());
    if (n >= 0) {
      names.resize(static_cast<std::size_t>(n));
      break;
    }
    names.clear();
    if (errno != ERANGE) return;  // ERANGE: the list grew meanwhile
  }
  std::vector<char> value, have;
  for (std::size_t at = 0; at < names.size();) {
    const char *name = names.data() + at;
    const std::size_t len = strnlen(name, names.size() - at);
    if (len == 0) break;
    if (at + len < names.size() && !copy_attribute(from, name, fd, value, have))
      note_attribute_not_kept(account, name);
    at += len + 1;
  }
}

// 'sync_folder()' - flush the folder's entries (the rename) to the disk.
bool sync_folder(const std::string &dir) {
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

}  // namespace

bool replace_file(const char *output_path, const output_target &target, unsigned new_file_mode, bool sync,
                  const std::vector<iovec> &pieces) {
  output_account &account = output_account_to_fill();
  const bool exists = target.kind == target_kind::replace;
  // An existing file that may not be written is not replaced either.
  if (exists && access(target.path.c_str(), W_OK) != 0) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }

  // A replacement is private until its mode is set; a new file has its mode
  // from the start (the kernel takes the umask off).
  std::string temp_path;
  const int fd = open_temp(target.path, exists ? 0600 : static_cast<mode_t>(new_file_mode & 0777), temp_path);
  if (fd < 0) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }

  std::uint64_t total = 0;
  for (const iovec &piece : pieces) total += piece.iov_len;
  bool ok;
  {
    // A file-size limit stops the preallocation as it stops a write: with
    // SIGXFSZ held back, both simply fail.
    signal_hold hold;
    preallocate(fd, total);
    ok = write_all(fd, pieces);
    if (ok && exists) {
      // After the writes, which would clear set-user-ID, set-group-ID and
      // file capabilities; the mode after the owner (a change of owner
      // clears them too), the attributes after the mode (an access list
      // sets the group's bits).
      account.replaced = true;
      ok = fchmod(fd, keep_owner_and_group(fd, target.st, account)) == 0;
      copy_attributes(target.path, fd, account);
      account.other_links = target.st.st_nlink > 1 ? target.st.st_nlink - 1 : 0;
    }
    ok = ok && (!sync || fsync(fd) == 0);
    ok = close(fd) == 0 && ok;
  }
  ok = ok && rename(temp_path.c_str(), target.path.c_str()) == 0;
  if (!ok) {
    const int reason = errno;  // the failed call's, for the message
    unlink(temp_path.c_str());
    withdraw_temp_path();
    errno = reason;
    set_error(error_kind::cannot_write_output, output_path);
    return false;
  }
  withdraw_temp_path();
  if (sync) account.folder_synced = sync_folder(folder_of(target.path));
  account.bytes = total;
  return true;
}

}  // namespace quire
