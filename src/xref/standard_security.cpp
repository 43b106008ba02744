// The standard security handler's file key and object keys (ISO 32000-1,
// 7.6.2 Algorithm 1, 7.6.3.3 Algorithms 2, 4, 5 and 6), for the empty user
// password.
#include "xref/standard_security.h"

#include <cstring>

#include "codec/aes_decrypt.h"
#include "codec/md5.h"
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

std::int64_t int_of(const held_dict &h, const char *key, std::int64_t fallback) {
  const dict_entry *e = dict_find(h.d, key);
  std::int64_t v = fallback;
  // An entry that is there but is not an integer is treated like a missing one.
  if (e && !value_int(h.d, *e, &v)) v = fallback;
  return v;
}

// 'stream_cipher_of()' - the cipher /StmF names in a /V 4 dictionary: the
// /CFM of that crypt filter; false when it names none that can be read.
bool stream_cipher_of(const held_dict &enc, stream_cipher &cipher, std::string &why) {
  const dict_entry *stmf = dict_find(enc.d, "StmF");
  // A missing /StmF means the same as /Identity: streams are stored without encryption.
  if (!stmf || value_name_is(enc.d, *stmf, "Identity")) {
    cipher = stream_cipher::none;
    return true;
  }
  const dict_entry *cf = dict_find(enc.d, "CF");
  held_dict filters, filter;
  if (!cf || !dict_at(enc.d.t, enc.d.len, cf->value_pos, filters)) {
    why = "its /StmF names a crypt filter that /CF does not give";
    return false;
  }
  // The filter named by /StmF within /CF.
  const unsigned char *t = enc.d.t;
  const std::int64_t name_end = stmf->value_pos + stmf->value_len;
  if (t[stmf->value_pos] != '/') {
    why = "its /StmF is not a name";
    return false;
  }
  const dict_entry *named = nullptr;
  // The names are compared with their slashes, as both ranges begin there. The loop does not stop
  // at a match, so the last of equal keys wins, as in dict_find.
  for (const dict_entry &e : filters.entries)
    if (e.key_len == name_end - stmf->value_pos &&
        std::memcmp(filters.d.t + e.key_pos, t + stmf->value_pos, static_cast<std::size_t>(e.key_len)) == 0)
      named = &e;
  if (!named || !dict_at(filters.d.t, filters.d.len, named->value_pos, filter)) {
    why = "its /StmF names a crypt filter that /CF does not give";
    return false;
  }
  const dict_entry *cfm = dict_find(filter.d, "CFM");
  if (cfm && value_name_is(filter.d, *cfm, "AESV2")) {
    cipher = stream_cipher::aes;
  } else if (cfm && value_name_is(filter.d, *cfm, "V2")) {
    cipher = stream_cipher::rc4;
  } else if (!cfm || value_name_is(filter.d, *cfm, "None")) {
    cipher = stream_cipher::none;
  } else {
    why = "its crypt filter's method is not V2 or AESV2";
    return false;
  }
  return true;
}

}  // namespace

file_encryption read_file_encryption(const unsigned char *t, std::int64_t len, const xref_data &x) {
  file_encryption f;

  // The newest trailer with /Encrypt, and the /ID of the newest with one.
  held_dict trailer, enc;
  std::string id0;
  std::int64_t trailer_pos = -1;
  for (const xref_section &s : x.sections) {
    held_dict h;
    if (!dict_at(t, len, s.dict_pos, h)) continue;
    const dict_entry *id = dict_find(h.d, "ID");
    // Keeps the first non-empty string found, which is the newest section's. It may come from
    // another section than /Encrypt does, and when there is none id0 stays empty and adds nothing
    // to the hashes.
    if (id0.empty() && id && h.d.t[id->value_pos] == '[') {
      const std::int64_t first = skip_ws_comments(h.d.t, id->value_pos + id->value_len, id->value_pos + 1);
      string_at(h.d.t, first, id->value_pos + id->value_len, id0);
    }
    if (trailer_pos < 0 && dict_find(h.d, "Encrypt")) trailer_pos = s.dict_pos;
  }
  // The trailer is split a second time because h ends with each turn of the loop and cannot be
  // copied. Without any /Encrypt the result is the default one, not encrypted.
  if (trailer_pos < 0 || !dict_at(t, len, trailer_pos, trailer)) return f;
  const dict_entry *encrypt = dict_find(trailer.d, "Encrypt");
  // Set before the first check that can fail, so that each early return below reports an encrypted
  // file that is not readable, with why giving the reason.
  f.encrypted = true;

  // The encryption dictionary: direct, or an object with an offset.
  std::int64_t num = -1, gen = 0;
  bool found = false;
  if (value_ref(trailer.d, *encrypt, &num, &gen)) {
    const xref_entry *e = xref_find(x, num);
    if (e && e->kind == xref_kind::in_use) {
      const indirect_object o = read_object_at(t, len, e->offset());
      // The object's own number must agree with the reference, so that an entry whose offset leads
      // to a different object is not taken for the encryption dictionary.
      found = o.found && o.num == num && dict_at(t, len, o.value_pos, enc);
    }
  } else {
    found = dict_at(trailer.d.t, trailer.d.len, encrypt->value_pos, enc);
  }
  if (!found) {
    f.why = "its encryption dictionary cannot be read";
    return f;
  }

  // The standard handler, revisions 2 to 4.
  const dict_entry *filter = dict_find(enc.d, "Filter");
  if (!filter || !value_name_is(enc.d, *filter, "Standard")) {
    f.why = "it uses a security handler other than the standard one";
    return f;
  }
  // Missing values become 0, which the range test below refuses for /V and /R.
  const std::int64_t v = int_of(enc, "V", 0), r = int_of(enc, "R", 0), p = int_of(enc, "P", 0);
  if (r < 2 || r > 4 || v < 1 || v > 4 || v == 3) {
    f.why = format_text("its encryption is of /V %ld /R %ld, which is not read here", static_cast<long>(v),
                        static_cast<long>(r));
    return f;
  }
  std::string o, u;
  const dict_entry *oe = dict_find(enc.d, "O"), *ue = dict_find(enc.d, "U");
  // The code below reads 32 bytes of /O and up to 32 of /U without looking at their sizes again;
  // longer strings are accepted and the rest ignored.
  if (!oe || !ue || !value_string(enc.d, *oe, o) || !value_string(enc.d, *ue, u) || o.size() < 32 || u.size() < 32) {
    f.why = "its encryption dictionary's /O or /U is not a string of 32 bytes";
    return f;
  }
  // /Length is in bits: 128 gives 16 bytes, and the default of 40 gives 5. Revision 2 is fixed at
  // 5 bytes and /V 4 at 16, whatever /Length says.
  std::int64_t key_len = r == 2 ? 5 : int_of(enc, "Length", 40) / 8;
  if (v == 4) key_len = 16;
  // The upper limit also protects the buffers below: the key is cut from a 16-byte digest, and the
  // check of /U copies it into k[16].
  if (key_len < 5 || key_len > 16) {
    f.why = "its encryption dictionary's /Length is not 40 to 128 bits";
    return f;
  }
  // Stands for /V 1 and 2; for /V 4 the crypt filter decides.
  f.cipher = stream_cipher::rc4;
  if (v == 4 && !stream_cipher_of(enc, f.cipher, f.why)) return f;

  // Algorithm 2: the file key from the padded empty password.
  md5_state m;
  md5_init(m);
  // The order of the updates is part of the algorithm: padding, /O, /P, the first /ID string, then
  // the four 0xff bytes where they apply. Any other order gives another key.
  md5_update(m, password_padding, 32);
  md5_update(m, bytes(o), 32);
  // Taken modulo 2^32 and hashed low byte first: -4 becomes FC FF FF FF, and so does 4294967292,
  // the same value written unsigned.
  const auto perms = static_cast<std::uint32_t>(p);
  const unsigned char p_bytes[4] = {static_cast<unsigned char>(perms), static_cast<unsigned char>(perms >> 8),
                                    static_cast<unsigned char>(perms >> 16), static_cast<unsigned char>(perms >> 24)};
  md5_update(m, p_bytes, 4);
  md5_update(m, bytes(id0), id0.size());
  const dict_entry *meta = dict_find(enc.d, "EncryptMetadata");
  // The first byte is enough to tell false from true. A missing /EncryptMetadata counts as true
  // and adds nothing.
  if (r >= 4 && meta && enc.d.t[meta->value_pos] == 'f') {
    const unsigned char all_ones[4] = {0xff, 0xff, 0xff, 0xff};
    md5_update(m, all_ones, 4);
  }
  unsigned char digest[16];
  md5_final(m, digest);
  const auto n = static_cast<std::size_t>(key_len);
  // Fifty more rounds from revision 3 on, each over the first n bytes of the last digest; revision
  // 2 makes none.
  for (int k = 0; r >= 3 && k < 50; ++k) {
    md5_init(m);
    md5_update(m, digest, n);
    md5_final(m, digest);
  }
  f.key.assign(digest, digest + n);

  // Algorithms 4 to 6: the key reproduces /U only when the empty password
  // is the user password.
  unsigned char check[32];
  // Revision 2 compares all 32 bytes of /U. From revision 3 on only the first 16 are computed, and
  // compared is lowered to match.
  std::size_t compared = 32;
  if (r == 2) {
    std::memcpy(check, password_padding, 32);
    rc4_crypt(f.key.data(), n, check, 32);
  } else {
    md5_init(m);
    md5_update(m, password_padding, 32);
    md5_update(m, bytes(id0), id0.size());
    md5_final(m, check);
    // Twenty passes over the same 16 bytes, each working on the result of the one before. Pass 0
    // uses the file key itself, pass 19 the key with each byte XORed with 19.
    for (int i = 0; i < 20; ++i) {
      unsigned char k[16];
      for (std::size_t b = 0; b < n; ++b) k[b] = static_cast<unsigned char>(f.key[b] ^ i);
      rc4_crypt(k, n, check, 16);
    }
    compared = 16;
  }
  if (std::memcmp(check, u.data(), compared) != 0) {
    f.why = "it needs a user password to be opened";
    // The key did not pass the check, so it is not handed out with a result that is not readable.
    f.key.clear();
    return f;
  }
  f.readable = true;
  return f;
}

bool decrypt_stream_data(const file_encryption &f, std::int64_t num, std::int64_t gen, const unsigned char *data,
                         std::int64_t n, std::vector<unsigned char> &out) {
  out.clear();
  // Comes before any use of the key, which is empty for a file without encryption; the data is
  // then copied unchanged.
  if (f.cipher == stream_cipher::none) {
    out.assign(data, data + n);
    return true;
  }
  // Algorithm 1: the object key from the file key, the number and the
  // generation, and "sAlT" for AES.
  md5_state m;
  md5_init(m);
  md5_update(m, f.key.data(), f.key.size());
  // Three bytes of the number and two of the generation, low byte first: object 300 gives 2C 01
  // 00. The last four bytes are hashed for AES only, hence the length of 9 or 5 below.
  const unsigned char suffix[9] = {static_cast<unsigned char>(num),       static_cast<unsigned char>(num >> 8),
                                   static_cast<unsigned char>(num >> 16), static_cast<unsigned char>(gen),
                                   static_cast<unsigned char>(gen >> 8),  's', 'A', 'l', 'T'};
  md5_update(m, suffix, f.cipher == stream_cipher::aes ? 9 : 5);
  unsigned char key[16];
  md5_final(m, key);
  // Five bytes more than the file key, up to the 16 of the digest: a 5-byte key gives 10, a
  // 16-byte key stays at 16.
  const std::size_t key_len = f.key.size() + 5 < 16 ? f.key.size() + 5 : 16;
  if (f.cipher == stream_cipher::aes)
    return aes_cbc_decrypt(key, key_len, data, static_cast<std::size_t>(n), out);
  // rc4_crypt works in place, so the data is copied first and the caller's bytes stay as they are.
  // The length does not change.
  out.assign(data, data + n);
  rc4_crypt(key, key_len, out.data(), out.size());
  return true;
}

}  // namespace quire
