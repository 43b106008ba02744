#include "write/write_output.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "core/error.h"
#include "write/fd_writes.h"
#include "write/output_hooks.h"
#include "write/output_target.h"
#include "write/replace_file.h"

namespace quire {

namespace {

// 'gather_pieces()' - every piece of the file in file order, as iovecs; a
// piece that continues the one before it in memory (the object texts stand
// in file order in the plan's texts) extends it.
std::vector<iovec> gather_pieces(const output_plan &plan, const file_layout &lay) {
  std::vector<iovec> v;
  v.reserve(3 * plan.entries.size() + 6);
  auto add = [&v](const void *p, std::uint64_t n) {
    if (!n) return;
    if (!v.empty() && static_cast<const char *>(v.back().iov_base) + v.back().iov_len == p) {
      v.back().iov_len += static_cast<std::size_t>(n);
      return;
    }
    v.push_back(iovec{const_cast<void *>(p), static_cast<std::size_t>(n)});
  };
  add(lay.header.data(), lay.header.size());
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &e = plan.entries[i];
    if (e.compressed()) continue;  // its object stream holds it
    add(e.rec.text, e.rec.text_len);
    add(e.rec.data, e.rec.data_len);
    add(e.rec.tail.data(), e.rec.tail.size());
    // The first-page section stands right after the linearization
    // dictionary, the first entry.
    if (i == 0) add(lay.first_section.data.get(), lay.first_section.len);
  }
  add(lay.main_section.data.get(), lay.main_section.len);
  add(lay.main_trailer.data.get(), lay.main_trailer.len);
  return v;
}

// 'sync_where_possible()' - flush what fd names to the disk; a pipe, a
// terminal or a device that cannot be flushed is no failure.
bool sync_where_possible(int fd) { return fsync(fd) == 0 || errno == EINVAL || errno == EROFS; }

// 'write_descriptor()' - write through a descriptor of the process, which
// stays open: at its offset, or at the end when it appends.
bool write_descriptor(const char *output_path, int fd, const std::vector<iovec> &pieces, bool sync) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }
  bool ok;
  {
    signal_hold hold;
    ok = write_all(fd, pieces);
  }
  ok = ok && (!sync || sync_where_possible(fd));
  if (!ok) set_error(error_kind::cannot_write_output, output_path);
  return ok;
}

// 'write_direct()' - write to a file that is not a regular one (a pipe, a
// device), every write checked.
bool write_direct(const char *output_path, const std::string &path, const std::vector<iovec> &pieces,
                  bool sync) {
  const int fd = open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) {
    set_error(error_kind::cannot_open_output, output_path);
    return false;
  }
  bool ok;
  {
    signal_hold hold;
    ok = write_all(fd, pieces);
    ok = ok && (!sync || sync_where_possible(fd));
    ok = close(fd) == 0 && ok;
  }
  if (!ok) set_error(error_kind::cannot_write_output, output_path);
  return ok;
}

}  // namespace

bool write_output(const char *output_path, const output_plan &plan, const file_layout &lay,
                  unsigned new_file_mode, bool sync) {
  output_account &account = output_account_to_fill();
  account = output_account{};
  const output_target target = find_output_target(output_path);
  const std::vector<iovec> pieces = gather_pieces(plan, lay);
  bool ok = false;
  switch (target.kind) {
    case target_kind::refused:
      set_error(error_kind::output_link_loop, output_path, std::strerror(target.error));
      return false;
    case target_kind::descriptor:
      ok = write_descriptor(output_path, target.fd, pieces, sync);
      break;
    case target_kind::direct:
      ok = write_direct(output_path, target.path, pieces, sync);
      break;
    case target_kind::replace:
    case target_kind::create:
      return replace_file(output_path, target, new_file_mode, sync, pieces);
  }
  if (ok)
    for (const iovec &piece : pieces) account.bytes += piece.iov_len;
  return ok;
}

}  // namespace quire
