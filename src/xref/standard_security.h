// Reading the streams of an encrypted file whose user password is empty
// (ISO 32000-1, 7.6.3, the standard security handler of revisions 2 to 4):
// the file key from the encryption dictionary and the first /ID string,
// and each stream's data decrypted with its object's key. A reader needs no
// password for such a file (a viewer opens it without asking), so neither
// does the check; files that need one, and revisions 5 and 6, are not read.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "xref/xref_data.h"

namespace quire {

enum class stream_cipher : std::uint8_t { none, rc4, aes };

struct file_encryption {
  bool encrypted = false;  // a trailer names an encryption dictionary
  bool readable = false;   // and its streams can be decrypted here
  std::string why;         // when encrypted and not readable: why not
  stream_cipher cipher = stream_cipher::none;  // for streams (none: /StmF /Identity)
  std::vector<unsigned char> key;              // the file key
};

// 'read_file_encryption()' - the encryption of the file t[0, len) as its
// trailers (the newest first, in x's section order) give it.
file_encryption read_file_encryption(const unsigned char *t, std::int64_t len, const xref_data &x);

// 'decrypt_stream_data()' - the data of a stream of object num, generation
// gen, as it was before encryption, into out (replaced). False when it
// cannot be (AES data that is not whole blocks).
bool decrypt_stream_data(const file_encryption &f, std::int64_t num, std::int64_t gen, const unsigned char *data,
                         std::int64_t n, std::vector<unsigned char> &out);

}  // namespace quire
