// Fuzz target: quire_optimize from a file holding the input bytes to another
// file.
//
// Properties: the result is 1 or 0 with the error text empty exactly after a
// 1, and otherwise one of the optimizer's messages; a successful run writes a
// file that quire_check accepts as linearized; a failed run creates no output
// file; no run leaves a temporary file behind.
#include <unistd.h>

#include <cstring>

#include "fuzz_support.h"
#include "known_messages.h"
#include "quire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string in_path = quire_fuzz::scratch_path("in.pdf");
  static const std::string out_path = quire_fuzz::scratch_path("out.pdf");
  ::unlink(out_path.c_str());
  quire_fuzz::write_bytes(in_path, data, size);

  const int r = quire_optimize(in_path.c_str(), out_path.c_str());
  const char *msg = quire_last_error();
  FUZZ_CHECK(r == 0 || r == 1);
  const std::size_t len = std::strlen(msg);
  FUZZ_CHECK(len <= 1023);
  FUZZ_CHECK(std::memchr(msg, '\n', len) == nullptr);

  const std::vector<std::string> names = quire_fuzz::dir_entries(quire_fuzz::scratch_dir());
  if (r == 1) {
    FUZZ_CHECK(len == 0);
    FUZZ_CHECK((names == std::vector<std::string>{"in.pdf", "out.pdf"}));
    std::vector<unsigned char> out;
    FUZZ_CHECK(quire_fuzz::read_bytes(out_path, out));
    FUZZ_CHECK(out.size() > 15 && std::memcmp(out.data(), "%PDF-1.4\n", 9) == 0);
    // The file just written is linearized by the library's own check.
    const int checked = quire_check(out_path.c_str());
    if (checked != 1) std::fprintf(stderr, "quire_check on the output: %s\n", quire_last_error());
    FUZZ_CHECK(checked == 1);
  } else {
    if (!quire_fuzz::is_known_message(msg, quire_fuzz::optimize_messages)) std::fprintf(stderr, "message: %s\n", msg);
    FUZZ_CHECK(quire_fuzz::is_known_message(msg, quire_fuzz::optimize_messages));
    FUZZ_CHECK((names == std::vector<std::string>{"in.pdf"}));
  }
  return 0;
}
