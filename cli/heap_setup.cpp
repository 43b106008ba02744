// Allocator settings of the quire command (glibc's malloc).
#include "heap_setup.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace quire_cli {

namespace {

constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
constexpr int top_pad = 16 << 20;         // the heap grows by at least this much
constexpr int first_block = 8 << 20;      // the block that makes it grow at once
constexpr int mmap_threshold = 64 << 20;  // smaller blocks come from the heap
constexpr int trim_threshold = 256 << 20;  // freed room is kept up to this

}  // namespace

void prepare_heap() {
#if defined(__GLIBC__)
  if (mallopt(M_MMAP_THRESHOLD, mmap_threshold) != 1 || mallopt(M_TRIM_THRESHOLD, trim_threshold) != 1 ||
      mallopt(M_TOP_PAD, top_pad) != 1)
    return;
  // One large block grows the heap by first_block + top_pad; freed, it
  // stays as room at the top. The whole huge pages of that room are marked
  // before anything is written to them.
  void *block = std::malloc(first_block);
  if (!block) return;
  const auto lo = (reinterpret_cast<std::uintptr_t>(block) + huge_page - 1) & ~(huge_page - 1);
  const auto hi = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(huge_page - 1);
  std::free(block);
  if (hi > lo) (void)madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
#endif
}

}  // namespace quire_cli
