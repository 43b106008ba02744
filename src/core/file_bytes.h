// The bytes of an input file held for a run, followed by one NUL byte: read
// into a heap block, or mapped read-only from the file, whatever its size
// (the mapping takes address space, not memory: its pages are the file's).
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/heap_block.h"

namespace quire {

class file_bytes {
 public:
  file_bytes() = default;
  // A block read by the caller (its last byte the NUL).
  file_bytes(heap_block<unsigned char> block) noexcept : block_(std::move(block)) {}  // NOLINT
  file_bytes(file_bytes &&other) noexcept;
  file_bytes &operator=(file_bytes &&other) noexcept;
  file_bytes(const file_bytes &) = delete;
  file_bytes &operator=(const file_bytes &) = delete;
  ~file_bytes() { reset(); }

  // 'map_file()' - the first len bytes of the regular file open at fd,
  // mapped read-only, and a NUL after them; empty when the system refuses
  // the mapping.
  static file_bytes map_file(int fd, std::size_t len);

  // The bytes. A mapped file's bytes are read-only.
  unsigned char *get() const noexcept { return map_ ? map_ : block_.get(); }
  unsigned char &operator[](std::size_t i) const noexcept { return get()[i]; }
  explicit operator bool() const noexcept { return get() != nullptr; }
  bool mapped() const noexcept { return map_ != nullptr; }

  void reset() noexcept;

 private:
  heap_block<unsigned char> block_;
  unsigned char *map_ = nullptr;  // start of the mapping, or null
  std::size_t map_span_ = 0;      // its length in bytes, whole pages
};

}  // namespace quire
