// The password hashes of AES-256 encryption (ISO 32000-2, 7.6.4.3.3 and
// 7.6.4.3.4): what /U and /O hold, and the keys that unwrap /UE and /OE,
// are hashes of the password, an 8-byte salt and, for the owner, the 48
// bytes of /U.
#pragma once

#include <cstddef>

namespace quire {

// 'password_hash()' - the 32-byte hash of password[0, password_len) (UTF-8,
// at most 127 bytes are used), salt[0, 8) and extra[0, extra_len) (0 or 48
// bytes) into out: SHA-256 of them for revision 5; for revision 6 the
// rounds of Algorithm 2.B over that, each encrypting 64 copies of the
// password, the last digest and extra with AES-128 and hashing the result
// with SHA-256, -384 or -512 as its first 16 bytes say.
void password_hash(int revision, const unsigned char *password, std::size_t password_len, const unsigned char *salt,
                   const unsigned char *extra, std::size_t extra_len, unsigned char out[32]);

}  // namespace quire
