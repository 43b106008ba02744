// Asking the memory manager for huge pages on a large block.
#pragma once

#include <cstddef>

namespace quire {

// 'prefer_huge_pages()' - mark the whole 2 MiB pages inside the block of
// bytes at p to be given as huge pages, which the kernel fills with a
// fraction of the page faults of ordinary ones (a table of a few hundred
// thousand entries otherwise takes tens of thousands of faults). Only a hint,
// for memory not written yet: nothing changes where the system offers no huge
// pages, and a block of less than 4 MiB is left alone.
void prefer_huge_pages(void *p, std::size_t bytes);

}  // namespace quire
