// The standard security handler's file key (ISO 32000-1, 7.6.3.3
// Algorithms 2, 4, 5, 6 and 7 for revisions 2 to 4; ISO 32000-2, 7.6.4.3.3
// Algorithm 2.A for revisions 5 and 6) and its crypt filters (7.6.5).
#include "xref/standard_security.h"

#include <cstring>

#include "codec/aes_decrypt.h"
#include "codec/md5.h"
#include "codec/password_hash.h"
#include "codec/rc4.h"
#include "core/format_text.h"
#include "lex/dict_entries.h"
#include "lex/white_space.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"

namespace quire {

namespace {

// The 32 bytes a password is padded with (7.6.3.3, Algorithm 2, step a); the
// empty password is all of them.
constexpr unsigned char password_padding[32] = {
    0x28, 0xBF, 0x4E, 0x5E, 0x4E, 0x75, 0x8A, 0x41, 0x64, 0x00, 0x4E, 0x56, 0xFF, 0xFA, 0x01, 0x08,
    0x2E, 0x2E, 0x00, 0xB6, 0xD0, 0x68, 0x3E, 0x80, 0x2F, 0x0C, 0xA9, 0xFE, 0x64, 0x53, 0x69, 0x7A};

const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// A dictionary held with its entries, which d points at: it stays where it
// was made.
struct held_dict {
  // Has to be spelled out, because declaring the copy constructor below takes away the implicit
  // default one. Copying is barred since the copy's d would still point at the entries of the
  // original.
  held_dict() = default;
  held_dict(const held_dict &) = delete;
  held_dict &operator=(const held_dict &) = delete;
  std::vector<dict_entry> entries;
  pdf_dict d;
};

bool dict_at(const unsigned char *t, std::int64_t len, std::int64_t pos, held_dict &h) {
  if (pos < 0 || pos + 1 >= len || t[pos] != '<' || t[pos + 1] != '<') return false;
  if (!split_dict_entries(t + pos, len - pos, h.entries)) return false;
  // The positions of the entries count from pos, not from the start of t. A dictionary nested in
  // this one must therefore be opened with h.d.t and h.d.len, as stream_cipher_of does twice.
  h.d = {t + pos, len - pos, &h.entries};
  return true;
}

// 'dict_end()' - just past the ">>" that closes the dictionary h holds.
std::int64_t dict_end(const held_dict &h) {
  std::int64_t end = 2;
  for (const dict_entry &e : h.entries) end = e.value_pos + e.value_len;
  const std::int64_t close = skip_ws_comments(h.d.t, h.d.len, end);
  return close + 2 <= h.d.len ? close + 2 : h.d.len;
}

std::int64_t int_of(const held_dict &h, const char *key, std::int64_t fallback) {
  const dict_entry *e = dict_find(h.d, key);
  std::int64_t v = fallback;
  // An entry that is there but is not an integer is treated like a missing one.
  if (e && !value_int(h.d, *e, &v)) v = fallback;
  return v;
}

bool string_of(const held_dict &h, const char *key, std::string &out) {
  const dict_entry *e = dict_find(h.d, key);
  return e && value_string(h.d, *e, out);
}

// 'filter_method()' - the method of the crypt filter that the entry key of
// a /V 4 or 5 dictionary names (/StmF, /StrF, /EFF; fallback when absent):
// the /CFM of that filter in /CF, or identity for /Identity. False, why
// set, when it names none that is read here.
bool filter_method(const held_dict &enc, const char *key, crypt_method fallback, crypt_method &m, std::string &why) {
  const dict_entry *named = dict_find(enc.d, key);
  if (!named) {
    m = fallback;
    return true;
  }
  if (value_name_is(enc.d, *named, "Identity")) {
    m = crypt_method::identity;
    return true;
  }
  const unsigned char *t = enc.d.t;
  if (t[named->value_pos] != '/') {
    why = format_text("its /%s is not a name", key);
    return false;
  }
  // The filter named within /CF.
  const dict_entry *cf = dict_find(enc.d, "CF");
  held_dict filters, filter;
  const dict_entry *found = nullptr;
  if (cf && dict_at(enc.d.t, enc.d.len, cf->value_pos, filters)) {
    for (const dict_entry &e : filters.entries)
      if (e.key_len == named->value_len &&
          std::memcmp(filters.d.t + e.key_pos, t + named->value_pos, static_cast<std::size_t>(e.key_len)) == 0)
        found = &e;
  }
  if (!found || !dict_at(filters.d.t, filters.d.len, found->value_pos, filter)) {
    why = format_text("its /%s names a crypt filter that /CF does not give", key);
    return false;
  }
  const dict_entry *cfm = dict_find(filter.d, "CFM");
  if (cfm && value_name_is(filter.d, *cfm, "AESV2")) {
    m = crypt_method::aes128;
  } else if (cfm && value_name_is(filter.d, *cfm, "AESV3")) {
    m = crypt_method::aes256;
  } else if (cfm && value_name_is(filter.d, *cfm, "V2")) {
    m = crypt_method::rc4;
  } else if (!cfm || value_name_is(filter.d, *cfm, "None")) {
    m = crypt_method::identity;
  } else {
    why = "its crypt filter's method is not V2, AESV2 or AESV3";
    return false;
  }
  return true;
}

// The entries of the dictionary that the key derivations read.
struct security_values {
  std::int64_t r = 0;
  std::uint32_t p = 0;
  std::string o, u, oe, ue;
  std::size_t key_len = 0;  // bytes of the file key
  bool encrypt_metadata = true;
};

// 'padded()' - the password as Algorithm 2 takes it: its first 32 bytes,
// then the padding's first bytes to fill 32.
void padded(std::string_view password, unsigned char out[32]) {
  const std::size_t n = password.size() < 32 ? password.size() : 32;
  if (n) std::memcpy(out, password.data(), n);
  std::memcpy(out + n, password_padding, 32 - n);
}

// 'key_from_user()' - Algorithm 2: the file key from a user password.
std::vector<unsigned char> key_from_user(const security_values &s, const std::string &id0,
                                         std::string_view password) {
  unsigned char pad[32];
  padded(password, pad);
  md5_state m;
  md5_init(m);
  md5_update(m, pad, 32);
  md5_update(m, bytes(s.o), 32);
  const unsigned char p_bytes[4] = {static_cast<unsigned char>(s.p), static_cast<unsigned char>(s.p >> 8),
                                    static_cast<unsigned char>(s.p >> 16), static_cast<unsigned char>(s.p >> 24)};
  md5_update(m, p_bytes, 4);
  md5_update(m, bytes(id0), id0.size());
  if (s.r >= 4 && !s.encrypt_metadata) {
    const unsigned char all_ones[4] = {0xff, 0xff, 0xff, 0xff};
    md5_update(m, all_ones, 4);
  }
  unsigned char digest[16];
  md5_final(m, digest);
  for (int k = 0; s.r >= 3 && k < 50; ++k) {
    md5_init(m);
    md5_update(m, digest, s.key_len);
    md5_final(m, digest);
  }
  return {digest, digest + s.key_len};
}

// 'user_key_opens()' - Algorithms 4 and 5: whether the key reproduces /U
// (all 32 bytes for revision 2, the first 16 after).
bool user_key_opens(const security_values &s, const std::string &id0, const std::vector<unsigned char> &key) {
  unsigned char check[32];
  std::size_t compared = 32;
  if (s.r == 2) {
    std::memcpy(check, password_padding, 32);
    rc4_crypt(key.data(), key.size(), check, 32);
  } else {
    md5_state m;
    md5_init(m);
    md5_update(m, password_padding, 32);
    md5_update(m, bytes(id0), id0.size());
    md5_final(m, check);
    for (int i = 0; i < 20; ++i) {
      unsigned char k[16];
      for (std::size_t b = 0; b < key.size(); ++b) k[b] = static_cast<unsigned char>(key[b] ^ i);
      rc4_crypt(k, key.size(), check, 16);
    }
    compared = 16;
  }
  return std::memcmp(check, s.u.data(), compared) == 0;
}

// 'user_password_of_owner()' - Algorithm 7, steps a to b: the user password
// that /O holds encrypted under a key made from the owner password.
std::string user_password_of_owner(const security_values &s, std::string_view owner) {
  unsigned char pad[32];
  padded(owner, pad);
  md5_state m;
  md5_init(m);
  md5_update(m, pad, 32);
  unsigned char digest[16];
  md5_final(m, digest);
  for (int k = 0; s.r >= 3 && k < 50; ++k) {
    md5_init(m);
    md5_update(m, digest, 16);
    md5_final(m, digest);
  }
  unsigned char user[32];
  std::memcpy(user, s.o.data(), 32);
  if (s.r == 2) {
    rc4_crypt(digest, s.key_len, user, 32);
  } else {
    for (int i = 19; i >= 0; --i) {
      unsigned char k[16];
      for (std::size_t b = 0; b < s.key_len; ++b) k[b] = static_cast<unsigned char>(digest[b] ^ i);
      rc4_crypt(k, s.key_len, user, 32);
    }
  }
  return {reinterpret_cast<const char *>(user), 32};
}

// 'open_rc4_md5()' - revisions 2 to 4: the file key of the password as
// user password, or as owner password; false when it is neither.
bool open_rc4_md5(const security_values &s, const std::string &id0, std::string_view password,
                  std::vector<unsigned char> &key) {
  key = key_from_user(s, id0, password);
  if (user_key_opens(s, id0, key)) return true;
  key = key_from_user(s, id0, user_password_of_owner(s, password));
  if (user_key_opens(s, id0, key)) return true;
  key.clear();
  return false;
}

// 'open_aes256()' - revisions 5 and 6 (Algorithm 2.A): the password is the
// owner's when its hash with /O's validation salt and /U is /O's first 32
// bytes, the user's when its hash with /U's salt is /U's; the file key is
// then /OE or /UE decrypted under the hash with the key salt.
bool open_aes256(const security_values &s, std::string_view password, std::vector<unsigned char> &key) {
  const auto *pw = reinterpret_cast<const unsigned char *>(password.data());
  const std::size_t pw_len = password.size() < 127 ? password.size() : 127;
  const auto *o = bytes(s.o);
  const auto *u = bytes(s.u);
  unsigned char hash[32];
  const std::string *wrapped = nullptr;
  password_hash(static_cast<int>(s.r), pw, pw_len, o + 32, u, 48, hash);
  if (std::memcmp(hash, o, 32) == 0) {
    password_hash(static_cast<int>(s.r), pw, pw_len, o + 40, u, 48, hash);
    wrapped = &s.oe;
  } else {
    password_hash(static_cast<int>(s.r), pw, pw_len, u + 32, nullptr, 0, hash);
    if (std::memcmp(hash, u, 32) != 0) return false;
    password_hash(static_cast<int>(s.r), pw, pw_len, u + 40, nullptr, 0, hash);
    wrapped = &s.ue;
  }
  key.assign(bytes(*wrapped), bytes(*wrapped) + 32);
  aes_key_schedule ks;
  aes_expand_key(hash, 32, ks);
  const unsigned char zero_iv[16] = {};
  aes_cbc_decrypt_blocks(ks, zero_iv, key.data(), 32);
  return true;
}

// 'read_values()' - the entries the key derivation reads, checked for the
// sizes it needs; false, why set, when they are not.
bool read_values(const held_dict &enc, std::int64_t v, security_values &s, std::string &why) {
  s.r = int_of(enc, "R", 0);
  s.p = static_cast<std::uint32_t>(int_of(enc, "P", 0));
  const dict_entry *meta = dict_find(enc.d, "EncryptMetadata");
  s.encrypt_metadata = !(meta && enc.d.t[meta->value_pos] == 'f');
  const bool aes256 = s.r >= 5;
  const std::size_t need = aes256 ? 48 : 32;
  if (!string_of(enc, "O", s.o) || !string_of(enc, "U", s.u) || s.o.size() < need || s.u.size() < need) {
    why = format_text("its encryption dictionary's /O or /U is not a string of %zu bytes", need);
    return false;
  }
  if (aes256) {
    if (!string_of(enc, "OE", s.oe) || !string_of(enc, "UE", s.ue) || s.oe.size() < 32 || s.ue.size() < 32) {
      why = "its encryption dictionary's /OE or /UE is not a string of 32 bytes";
      return false;
    }
    s.key_len = 32;
    return true;
  }
  std::int64_t bits = s.r == 2 ? 40 : int_of(enc, "Length", 40);
  if (v == 4) bits = 128;
  if (bits < 40 || bits > 128 || bits % 8 != 0) {
    why = "its encryption dictionary's /Length is not 40 to 128 bits";
    return false;
  }
  s.key_len = static_cast<std::size_t>(bits / 8);
  return true;
}

// 'find_trailer()' - the newest trailer with /Encrypt (into trailer), false
// when there is none. Its /ID's strings go to f.
bool find_trailer(const unsigned char *t, std::int64_t len, const xref_data &x, held_dict &trailer,
                  file_encryption &f) {
  for (const xref_section &s : x.sections) {
    if (!dict_at(t, len, s.dict_pos, trailer) || !dict_find(trailer.d, "Encrypt")) continue;
    const dict_entry *id = dict_find(trailer.d, "ID");
    if (id && trailer.d.t[id->value_pos] == '[') {
      const std::int64_t end = id->value_pos + id->value_len;
      const std::int64_t first = skip_ws_comments(trailer.d.t, end, id->value_pos + 1);
      if (string_at(trailer.d.t, first, end, f.id0)) {
        f.id_found = true;
        // The second string, where the first ends.
        std::int64_t second = first + 1;
        if (trailer.d.t[first] == '(') {
          int depth = 1;
          for (; second < end && depth > 0; ++second) {
            if (trailer.d.t[second] == '\\') ++second;
            else if (trailer.d.t[second] == '(') ++depth;
            else if (trailer.d.t[second] == ')') --depth;
          }
        } else {
          while (second < end && trailer.d.t[second] != '>') ++second;
          ++second;
        }
        second = skip_ws_comments(trailer.d.t, end, second);
        if (!string_at(trailer.d.t, second, end, f.id1)) f.id1 = f.id0;
      }
    }
    return true;
  }
  return false;
}

}  // namespace

file_encryption read_file_encryption(const unsigned char *t, std::int64_t len, const xref_data &x,
                                     const std::string *password) {
  file_encryption f;
  held_dict trailer, enc;
  if (!find_trailer(t, len, x, trailer, f)) return f;
  f.encrypted = true;
  f.status = encryption_status::unreadable;
  const dict_entry *encrypt = dict_find(trailer.d, "Encrypt");

  // The encryption dictionary: direct, or an object with an offset (not a
  // stream, not in an object stream).
  bool found = false;
  std::int64_t num = -1, gen = 0;
  if (value_ref(trailer.d, *encrypt, &num, &gen)) {
    const xref_entry *e = xref_find(x, num);
    if (e && e->kind == xref_kind::in_use) {
      const indirect_object o = read_object_at(t, len, e->offset());
      found = o.found && o.num == num && !o.is_stream && dict_at(t, len, o.value_pos, enc);
      f.dict_num = num;
      f.dict_gen = gen;
    }
  } else {
    found = dict_at(trailer.d.t, trailer.d.len, encrypt->value_pos, enc);
  }
  if (!found) {
    f.why = "its encryption dictionary cannot be read";
    return f;
  }
  f.dict_pos = enc.d.t - t;
  f.dict_len = dict_end(enc);

  // The standard handler only.
  const dict_entry *filter = dict_find(enc.d, "Filter");
  if (!filter || enc.d.t[filter->value_pos] != '/') {
    f.why = "its encryption dictionary names no security handler";
    return f;
  }
  if (!value_name_is(enc.d, *filter, "Standard")) {
    const std::int64_t from = filter->value_pos + 1;
    std::int64_t to = from;
    while (to < enc.d.len && to - from < 64 && to < filter->value_pos + filter->value_len) ++to;
    f.handler.assign(reinterpret_cast<const char *>(enc.d.t + from), static_cast<std::size_t>(to - from));
    f.status = encryption_status::unsupported_handler;
    f.why = "it uses a security handler other than the standard one";
    return f;
  }

  // Revisions 2 to 6 and the versions that go with them.
  f.version = int_of(enc, "V", 0);
  f.revision = int_of(enc, "R", 0);
  const std::int64_t v = f.version, r = f.revision;
  const bool known = (r >= 2 && r <= 4 && (v == 1 || v == 2 || v == 4)) || ((r == 5 || r == 6) && v == 5);
  if (!known) {
    f.why = format_text("its encryption is of /V %ld /R %ld, which is not read here", static_cast<long>(v),
                        static_cast<long>(r));
    return f;
  }
  security_values s;
  if (!read_values(enc, v, s, f.why)) return f;

  // The crypt filters: RC4 for everything below /V 4.
  document_crypt &c = f.crypt;
  c.encrypt_metadata = s.encrypt_metadata;
  if (v < 4) {
    c.strings = c.streams = c.files = crypt_method::rc4;
  } else {
    if (!filter_method(enc, "StmF", crypt_method::identity, c.streams, f.why) ||
        !filter_method(enc, "StrF", crypt_method::identity, c.strings, f.why))
      return f;
    if (!filter_method(enc, "EFF", c.streams, c.files, f.why)) return f;
    // A filter's method must fit the key: AES-256 with revisions 5 and 6.
    for (const crypt_method m : {c.streams, c.strings, c.files}) {
      if ((m == crypt_method::aes256) != (r >= 5) && m != crypt_method::identity) {
        f.why = "its crypt filter's method does not fit its revision";
        return f;
      }
    }
  }

  // The file key: the password given, else the empty user password.
  const std::string_view pw = password ? std::string_view(*password) : std::string_view();
  const bool opened = r >= 5 ? open_aes256(s, pw, c.key) : open_rc4_md5(s, f.id0, pw, c.key);
  if (!opened) {
    f.status = password ? encryption_status::wrong_password : encryption_status::needs_password;
    f.why = password ? "the password given does not open it" : "it needs a user password to be opened";
    return f;
  }
  f.status = encryption_status::readable;
  f.readable = true;
  return f;
}

bool decrypt_stream_data(const file_encryption &f, std::int64_t num, std::int64_t gen, const unsigned char *data,
                         std::int64_t n, std::vector<unsigned char> &out) {
  return decrypt_object_data(f.crypt, f.crypt.streams, num, gen, data, static_cast<std::size_t>(n), out);
}

}  // namespace quire
