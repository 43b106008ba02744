// Reading an encrypted file's encryption dictionary (ISO 32000-1, 7.6.3 and
// 7.6.4, the standard security handler; ISO 32000-2, 7.6.4.3.3 for its
// AES-256 revisions): the file key of revisions 2 to 6 from the empty user
// password or a password given (the user or the owner password), the crypt
// filters of strings, streams and embedded files, and where the dictionary
// and the file identifier stand. The complete check and the optimizer both
// read encryption this way; object data is then decrypted with
// decrypt_object_data (codec/object_crypt.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "codec/object_crypt.h"
#include "xref/xref_data.h"

namespace quire {

// What the reading found.
enum class encryption_status : std::uint8_t {
  plain,                // no trailer names an encryption dictionary
  readable,             // the key is known: every string and stream can be decrypted
  needs_password,       // the empty user password does not open it, and none was given
  wrong_password,       // the password given opens it neither as user nor as owner
  unsupported_handler,  // its /Filter names another security handler (handler)
  unreadable,           // the dictionary is damaged or of a kind not read here (why)
};

struct file_encryption {
  bool encrypted = false;  // a trailer names an encryption dictionary
  bool readable = false;   // and its strings and streams can be decrypted here
  encryption_status status = encryption_status::plain;
  std::string why;      // when encrypted and not readable: why not, as a clause
  std::string handler;  // unsupported_handler: the name its /Filter gives, without "/"
  std::int64_t version = 0, revision = 0;  // /V and /R
  document_crypt crypt;                    // the file key and the crypt filters

  // The encryption dictionary: an object (dict_num, dict_gen; -1 when it
  // stands in the trailer itself), and its text "<<...>>" in the file.
  std::int64_t dict_num = -1, dict_gen = 0;
  std::int64_t dict_pos = -1, dict_len = 0;
  // The /ID strings of the trailer that names it (the file key depends on
  // the first); id_found false when that trailer has none.
  bool id_found = false;
  std::string id0, id1;
};

// 'read_file_encryption()' - the encryption of the file t[0, len) as the
// newest trailer that names an encryption dictionary (in x's section order)
// gives it. password: the password the caller gave, or null to try the
// empty user password alone. Never reads outside t, never allocates more
// than the dictionary's strings.
file_encryption read_file_encryption(const unsigned char *t, std::int64_t len, const xref_data &x,
                                     const std::string *password = nullptr);

// 'decrypt_stream_data()' - the data of a stream of object num, generation
// gen, as it was before encryption by the file's stream filter, into out
// (replaced). False when it cannot be (AES data that is not whole blocks).
bool decrypt_stream_data(const file_encryption &f, std::int64_t num, std::int64_t gen, const unsigned char *data,
                         std::int64_t n, std::vector<unsigned char> &out);

}  // namespace quire
