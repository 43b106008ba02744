// An encrypted input as a run reads it and writes it again: the file key and
// crypt filters its encryption dictionary gives, where that dictionary
// stands, the /ID its key depends on, and the stream data decrypted for the
// run. The optimizer decrypts every string and stream as it reads the
// input (decrypt_input), works on the plain objects, and encrypts them again
// under their new numbers as it writes (write/encrypt_output.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analyze/obj_table.h"
#include "codec/object_crypt.h"

namespace quire {

struct run_state;

struct input_encryption {
  bool encrypted = false;  // the input is encrypted, and opened
  document_crypt crypt;    // its key and crypt filters
  std::int64_t revision = 0;
  // The encryption dictionary: its object number, or -1 when it stands in
  // the trailer itself, whose text dict_text then holds.
  std::int64_t dict_num = -1;
  std::string dict_text;
  std::string id0, id1;  // the /ID strings of the trailer that names it
  // The decrypted data of the streams, which the table's entries point at.
  std::vector<std::vector<unsigned char>> plain_data;
};

// 'stream_crypt_method()' - how the stream whose dictionary is text[0, len)
// is encrypted: not at all for a cross-reference stream, for the metadata
// when /EncryptMetadata is false, or for a stream with a /Crypt filter of its
// own (which its filter decodes itself); the /EFF method for an embedded
// file; the /StmF method otherwise.
crypt_method stream_crypt_method(const input_encryption &enc, const unsigned char *text, std::int64_t len);

// 'decrypt_input()' - open the input's encryption with the caller's
// password (run.options.password) and decrypt the strings and streams of
// every object of the table in place (before object streams are expanded:
// their members' strings are not encrypted of their own). The encryption
// dictionary and cross-reference streams are left as they are. Returns
// false, with the message set (and the run's holdings kept for the caller to
// release), when the input cannot be opened or its encrypted data is not
// whole (AES data that is not whole blocks).
bool decrypt_input(run_state &run, const unsigned char *input, std::int64_t len, const struct xref_data &xref);

}  // namespace quire
