// Replays inputs through a fuzz target's entry point, without libFuzzer: each
// argument is a file, or a folder whose files are replayed in name order
// (names that begin with a full stop are passed over). A broken property
// aborts the program, so a replay that ends normally passed.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size);

int main(int argc, char **argv) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (fs::is_directory(argv[i], ec)) {
      for (const std::string &name : quire_fuzz::dir_entries(argv[i]))
        if (name[0] != '.' && fs::is_regular_file(fs::path(argv[i]) / name, ec)) files.push_back((fs::path(argv[i]) / name).string());
    } else if (fs::is_regular_file(argv[i], ec)) {
      files.push_back(argv[i]);
    } else {
      std::fprintf(stderr, "no such file or folder: %s\n", argv[i]);
      return 2;
    }
  }
  for (const std::string &f : files) {
    std::vector<unsigned char> bytes;
    if (!quire_fuzz::read_bytes(f, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", f.c_str());
      return 2;
    }
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", f.c_str(), bytes.size());
    LLVMFuzzerTestOneInput(bytes.empty() ? reinterpret_cast<const std::uint8_t *>("") : bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs\n", files.size());
  return 0;
}
