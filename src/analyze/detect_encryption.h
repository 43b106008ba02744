// Telling an encrypted input (ISO 32000-1, 7.6): its trailer, or its
// cross-reference stream's dictionary, holds the key /Encrypt.
#pragma once

#include <cstdint>

#include "analyze/obj_table.h"

namespace quire {

// 'trailer_encrypted()' - whether a trailer dictionary of the input holds
// the key /Encrypt. Every whole-word "trailer" followed by a dictionary is
// read: as a dictionary when it is well-formed, so that only its own keys
// count (a string that mentions /Encrypt or a key of a nested dictionary
// does not), leniently when it is not (cut short, say), so that a damaged
// trailer's key still counts. Names are compared decoded: /Encr#79pt is
// /Encrypt.
bool trailer_encrypted(const unsigned char *input, std::int64_t len);

// 'xref_stream_encrypted()' - whether the dictionary of a cross-reference
// stream among the table's objects (a stream whose top-level /Type is
// /XRef, names decoded) holds the key /Encrypt, read as the trailers are.
bool xref_stream_encrypted(const obj_list &table);

}  // namespace quire
