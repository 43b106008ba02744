#include "write/output_hooks.h"

#include <climits>
#include <cstring>

#include <atomic>

namespace quire {

namespace {

// The pending temporary file: its path, written while no handler may read
// it, and a flag that says it is complete. Lock-free atomics are safe to
// read in a signal handler.
constexpr std::size_t temp_path_room = PATH_MAX + 128;
char temp_path[temp_path_room];
std::atomic<bool> temp_path_set{false};
static_assert(std::atomic<bool>::is_always_lock_free);

output_account account;

}  // namespace

const char *pending_temp_path() noexcept {
  return temp_path_set.load(std::memory_order_acquire) ? temp_path : nullptr;
}

void publish_temp_path(const std::string &path) noexcept {
  temp_path_set.store(false, std::memory_order_release);
  // A path too long to hold could not have been created either.
  if (path.size() >= temp_path_room) return;
  std::memcpy(temp_path, path.c_str(), path.size() + 1);
  temp_path_set.store(true, std::memory_order_release);
}

void withdraw_temp_path() noexcept { temp_path_set.store(false, std::memory_order_release); }

const output_account &last_output_account() noexcept { return account; }
output_account &output_account_to_fill() noexcept { return account; }

}  // namespace quire
