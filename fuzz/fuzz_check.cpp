// Fuzz target: quire_check on a file holding the input bytes.
//
// Properties: the result is 1 or 0; the error text is empty exactly after a 1,
// and otherwise one of the check's messages, on one line of at most 1023
// bytes; a file that passes is at least 64 bytes long and starts with
// "%PDF-".
#include <cstring>

#include "fuzz_support.h"
#include "known_messages.h"
#include "quire.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string path = quire_fuzz::scratch_path("check.pdf");
  quire_fuzz::write_bytes(path, data, size);

  const int r = quire_check(path.c_str());
  const char *msg = quire_last_error();
  FUZZ_CHECK(r == 0 || r == 1);
  FUZZ_CHECK(msg != nullptr);
  const std::size_t len = std::strlen(msg);
  FUZZ_CHECK(len <= 1023);
  FUZZ_CHECK(std::memchr(msg, '\n', len) == nullptr);
  if (r == 1) {
    FUZZ_CHECK(len == 0);
    FUZZ_CHECK(size >= 64 && std::memcmp(data, "%PDF-", 5) == 0);
  } else {
    if (!quire_fuzz::is_known_message(msg, quire_fuzz::check_messages)) std::fprintf(stderr, "message: %s\n", msg);
    FUZZ_CHECK(quire_fuzz::is_known_message(msg, quire_fuzz::check_messages));
  }
  return 0;
}
