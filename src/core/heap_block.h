// A heap block owned through malloc/realloc/free, so that it can grow in place
// and be handed to C callers that release it with free().
#pragma once

#include <cstdlib>
#include <memory>
#include <new>

namespace quire {

struct free_deleter {
  void operator()(void *p) const noexcept { std::free(p); }
};

template <class T>
using heap_block = std::unique_ptr<T[], free_deleter>;

// Resizes block to n elements; throws std::bad_alloc and leaves the block as
// it was when the heap cannot supply it.
template <class T>
void heap_resize(heap_block<T> &block, std::size_t n) {
  std::size_t bytes = n * sizeof(T);
  void *p = std::realloc(block.get(), bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  (void)block.release();
  block.reset(static_cast<T *>(p));
}

template <class T>
heap_block<T> heap_alloc(std::size_t n) {
  heap_block<T> block;
  heap_resize(block, n);
  return block;
}

}  // namespace quire
