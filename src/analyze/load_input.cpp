// Loading the input file whole. A small file is read into memory; a regular
// file of any larger size is mapped instead, read-only: its bytes stay in the
// system's file cache, which spares clearing and copying as many bytes as the
// file holds, and an input larger than the memory is read through as the
// scans and the writing reach its pages. Neither is read from the file again
// after this, and a regular output replaces its file by rename, so the input
// and the output may be the same file; a mapped file must not shrink while
// the run goes on (its vanished pages could not be read).
#include "analyze/load_input.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/error.h"
#include "core/file_bytes.h"

namespace quire {

namespace {

struct file_closer {
  void operator()(std::FILE *f) const noexcept { std::fclose(f); }
};

// Size of a huge page of the memory manager.
constexpr std::size_t huge_page = std::size_t{2} << 20;

// Regular files of at least map_threshold bytes are mapped; a smaller one
// costs less to read than to map.
constexpr std::size_t map_threshold = std::size_t{256} << 10;

// 'input_block()' - room for n bytes. An input of half a megabyte or more
// goes into whole huge pages, which the kernel fills with a fraction of the
// page faults (and where it offers none, into ordinary ones): an ordinary
// page fault costs about as much as clearing eight pages, so even a huge page
// mostly unused is the cheaper one. A small input goes into an ordinary block.
// Either is released with free(). Throws std::bad_alloc.
heap_block<unsigned char> input_block(std::size_t n) {
  if (n >= huge_page / 4) {
    const std::size_t rounded = (n + huge_page - 1) / huge_page * huge_page;
    if (void *p = std::aligned_alloc(huge_page, rounded)) {
      (void)madvise(p, rounded, MADV_HUGEPAGE);
      return heap_block<unsigned char>(static_cast<unsigned char *>(p));
    }
  }
  return heap_alloc<unsigned char>(n);
}

}  // namespace

// 'load_input()' - the whole input file in run.input_buf.
bool load_input(run_state &run) {
  const char *path = run.input_path;

  // Open.
  std::unique_ptr<std::FILE, file_closer> f(std::fopen(path, "rb"));
  // A folder opens for reading on Linux but holds no bytes to read: it is
  // refused as a file that cannot be opened.
  struct stat st {};
  const bool known = f && fstat(fileno(f.get()), &st) == 0;
  if (!f || (known && S_ISDIR(st.st_mode))) {
    set_error(error_kind::cannot_open_input, path);
    return false;
  }
  if (known) run.input_mode = st.st_mode & 0777;

  // Size: seek to the end, ask for the position, seek back.
  if (fseeko(f.get(), 0, SEEK_END) != 0) {
    set_error(error_kind::cannot_seek_input, path);
    return false;
  }
  const off_t len = ftello(f.get());
  if (len < 0 || fseeko(f.get(), 0, SEEK_SET) != 0) {
    set_error(error_kind::cannot_size_input, path);
    return false;
  }

  // A regular file past the threshold: mapped, when the system allows it.
  // One that cannot be mapped (no address space for it, a file system that
  // maps nothing) is read like a small one, which fails with the
  // out-of-memory message when it does not fit either.
  if (known && S_ISREG(st.st_mode) && static_cast<std::uint64_t>(len) >= map_threshold &&
      static_cast<std::uint64_t>(len) < SIZE_MAX) {
    file_bytes mapped = file_bytes::map_file(fileno(f.get()), static_cast<std::size_t>(len));
    if (mapped) {
      run.input_buf = std::move(mapped);
      run.input_len = static_cast<std::int64_t>(len);
      return true;
    }
  }

  // The block: the bytes and one NUL.
  heap_block<unsigned char> buf;
  try {
    buf = input_block(static_cast<std::size_t>(len) + 1);
  } catch (const std::bad_alloc &) {
    f.reset();
    set_error(error_kind::out_of_memory_reading, path);
    return false;
  }

  // One read request; an empty file is not read at all.
  if (len > 0 &&
      std::fread(buf.get(), 1, static_cast<std::size_t>(len), f.get()) != static_cast<std::size_t>(len)) {
    f.reset();
    buf.reset();
    set_error(error_kind::read_error, path);
    return false;
  }
  buf[static_cast<std::size_t>(len)] = 0;

  run.input_buf = std::move(buf);
  run.input_len = static_cast<std::int64_t>(len);
  return true;
}

}  // namespace quire
