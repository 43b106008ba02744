// What a host built from the library's own code (the quire command) may ask
// of the writing of output files beyond quire_optimize(): the path of the
// temporary file being written (for a signal handler that removes it), and
// an account of what the last run wrote and what a replaced file could not
// keep. None of it is exported: the C interface stays the nine functions of
// quire.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace quire {

// 'pending_temp_path()' - the temporary file that the running call has
// created beside its output and not yet renamed or removed, or nullptr.
// Async-signal-safe: a handler of a signal that ends the process may unlink
// the file it names. The path is relative when the output path is.
const char *pending_temp_path() noexcept;

// What the last run that wrote a file did; reset as the writing starts, so
// it describes a successful run completely.
struct output_account {
  std::uint64_t bytes = 0;  // bytes written
  bool replaced = false;    // an existing regular file was replaced by rename
  // The old file's owner and group, and whether the new file has them.
  std::uint32_t old_uid = 0, old_gid = 0, new_uid = 0, new_gid = 0;
  bool owner_kept = true, group_kept = true;
  // Extended attributes of the old file the new one could not take: how
  // many, and their names, each followed by a NUL (as many as the room
  // holds). Fixed room, since the library holds no memory between calls.
  std::size_t attributes_not_kept = 0;
  char attribute_names[1024] = {};
  std::size_t attribute_names_len = 0;
  // Other hard links of the old file: they keep its old content.
  std::uint64_t other_links = 0;
  // With sync (run_options): whether the folder was flushed after the rename.
  bool folder_synced = true;
};
const output_account &last_output_account() noexcept;

// For the writer: the account to fill, and the temporary file to publish
// (after it was created) and withdraw (after it was renamed or removed).
output_account &output_account_to_fill() noexcept;
void publish_temp_path(const std::string &path) noexcept;
void withdraw_temp_path() noexcept;

}  // namespace quire
