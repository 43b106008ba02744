// The huge-page hint for large blocks.
#include "core/huge_pages.h"

#include <sys/mman.h>

#include <cstdint>

namespace quire {

void prefer_huge_pages(void *p, std::size_t bytes) {
  constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
  if (!p || bytes < 2 * huge_page) return;
  const auto start = reinterpret_cast<std::uintptr_t>(p);
  // Rounding inward keeps memory outside the block unmarked: 5 MiB at address 3 MiB gives lo 4
  // MiB, hi 8 MiB.
  const std::uintptr_t lo = (start + huge_page - 1) & ~(huge_page - 1);
  const std::uintptr_t hi = (start + bytes) & ~(huge_page - 1);
  // A refusal is ignored, since the block works as well on ordinary pages.
  if (hi > lo) (void)madvise(reinterpret_cast<void *>(lo), hi - lo, MADV_HUGEPAGE);
}

}  // namespace quire
