// Fuzz target: quire_check on a file holding the input bytes.
//
// Properties: the result is 1 or 0; the error text is empty exactly after a 1,
// and otherwise the message of one of the check's kinds, as that kind's
// format gives it, on one line of at most 1023 bytes; a file that passes is
// at least 64 bytes long and starts with "%PDF-".
#include <cstring>

#include "core/error.h"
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
    FUZZ_CHECK(quire::last_error_kind() == quire::error_kind::none);
    FUZZ_CHECK(size >= 64 && std::memcmp(data, "%PDF-", 5) == 0);
  } else {
    const bool known = quire_fuzz::is_known_message(msg, quire::last_error_kind(), quire::error_source::check);
    if (!known) std::fprintf(stderr, "message: %s (kind %d)\n", msg, static_cast<int>(quire::last_error_kind()));
    FUZZ_CHECK(known);
  }
  return 0;
}
