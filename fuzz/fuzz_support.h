// Helpers shared by the fuzz targets: a scratch folder for targets that work
// on files, and a check that stops the run with a message when a property of
// the library does not hold (libFuzzer then keeps the input as a crash).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace quire_fuzz {

// 'fuzz_fail()' - report a broken property and abort.
[[noreturn]] inline void fuzz_fail(const char *file, int line, const char *what) {
  std::fprintf(stderr, "%s:%d: property does not hold: %s\n", file, line, what);
  std::fflush(stderr);
  std::abort();
}

#define FUZZ_CHECK(cond) \
  do { \
    if (!(cond)) ::quire_fuzz::fuzz_fail(__FILE__, __LINE__, #cond); \
  } while (0)

// 'same_bytes()' - the first n bytes at a and b are equal (true when n is 0,
// whatever the pointers).
inline bool same_bytes(const void *a, const void *b, std::size_t n) {
  return n == 0 || std::memcmp(a, b, n) == 0;
}

// 'scratch_dir()' - a folder of this process, created on first use under
// $TMPDIR (or /tmp) and removed with its files at exit.
const std::string &scratch_dir();

// 'scratch_path()' - path of a file named name in the scratch folder.
std::string scratch_path(const char *name);

// 'write_bytes()' - replace the file at path with the bytes; aborts when the
// file cannot be written, since nothing could be tested then.
void write_bytes(const std::string &path, const std::uint8_t *data, std::size_t size);

// 'read_bytes()' - the whole file, or false when it cannot be read.
bool read_bytes(const std::string &path, std::vector<unsigned char> &out);

// 'dir_entries()' - the names in a folder, sorted.
std::vector<std::string> dir_entries(const std::string &dir);

}  // namespace quire_fuzz
