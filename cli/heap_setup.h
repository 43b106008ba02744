// The command's own use of the heap.
#pragma once

namespace quire_cli {

// 'prepare_heap()' - set the allocator up for a run over a whole document:
// the heap grows in large steps, keeps what it was given, and its pages are
// offered as huge pages, which the kernel fills with a fraction of the page
// faults that ordinary ones take. Only this process is affected; the
// library itself asks nothing of the allocator.
void prepare_heap();

}  // namespace quire_cli
