// Holding an input file's bytes: a heap block, or a read-only mapping.
#include "core/file_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <utility>

namespace quire {

file_bytes::file_bytes(file_bytes &&other) noexcept
    : block_(std::move(other.block_)),
      map_(std::exchange(other.map_, nullptr)),
      map_span_(std::exchange(other.map_span_, 0)) {}

file_bytes &file_bytes::operator=(file_bytes &&other) noexcept {
  if (this != &other) {
    reset();
    block_ = std::move(other.block_);
    map_ = std::exchange(other.map_, nullptr);
    map_span_ = std::exchange(other.map_span_, 0);
  }
  return *this;
}

void file_bytes::reset() noexcept {
  block_.reset();
  if (map_) munmap(map_, map_span_);
  map_ = nullptr;
  map_span_ = 0;
}

// The mapping spans the file's pages and at least one byte more. The bytes
// past the end of the file in its last page read as zeros; when the file
// ends on a page boundary, the page after it is an anonymous one, zeros as
// well. Either way the byte at len is a NUL.
file_bytes file_bytes::map_file(int fd, std::size_t len) {
  file_bytes fb;
  const long page = sysconf(_SC_PAGESIZE);
  if (page <= 0 || len == 0) return fb;
  const std::size_t p = static_cast<std::size_t>(page);
  if (len > SIZE_MAX - p) return fb;
  const std::size_t span = (len / p + 1) * p;
  void *base = mmap(nullptr, span, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return fb;
  // Pages are brought in as they are first read: each fault maps a run of
  // neighbouring pages, which costs less than bringing in all of them first.
  void *file = mmap(base, len, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (file == MAP_FAILED) {
    munmap(base, span);
    return fb;
  }
  fb.map_ = static_cast<unsigned char *>(base);
  fb.map_span_ = span;
  return fb;
}

}  // namespace quire
