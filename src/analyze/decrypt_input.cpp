// Decrypting an encrypted input as it is read: each top-level object's
// strings under its own key (or the file key, for AES-256), its stream data
// into a block of the run's, the text's strings written again as plain
// literal strings.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "analyze/input_encryption.h"
#include "analyze/run_state.h"
#include "analyze/stream_extent.h"
#include "core/error.h"
#include "core/format_text.h"
#include "lex/dict_text.h"
#include "lex/scan.h"
#include "lex/string_tokens.h"
#include "lex/top_level_value.h"
#include "lex/white_space.h"
#include "search/keyword_finder.h"
#include "xref/standard_security.h"

namespace quire {

namespace {

// 'has_crypt_filter()' - whether the stream's dictionary names the /Crypt
// filter (in its /Filter, or anywhere: a name /Crypt has no other use).
bool has_crypt_filter(const unsigned char *text, std::int64_t len) {
  return find_name(text, len, 0, len, "Crypt") >= 0;
}

// 'decrypt_strings()' - the text with each of its strings decrypted by
// method m under object num, gen's key, into out; false when a string does
// not decrypt (AES data that is not whole blocks).
bool decrypt_strings(const input_encryption &enc, crypt_method m, const obj_entry &e,
                     const std::vector<string_token> &strings, std::vector<unsigned char> &out) {
  const unsigned char *t = e.text_bytes();
  std::int64_t at = 0;
  std::vector<unsigned char> raw, plain;
  out.clear();
  out.reserve(static_cast<std::size_t>(e.text_len) + 16);
  for (const string_token &s : strings) {
    out.insert(out.end(), t + at, t + s.begin);
    at = s.end;
    string_token_bytes(t, s, raw);
    if (raw.empty()) {  // an empty string is written empty, whatever the method
      out.insert(out.end(), {'(', ')'});
      continue;
    }
    if (!decrypt_object_data(enc.crypt, m, e.num, e.gen, raw.data(), raw.size(), plain))
      return false;
    append_literal_string(out, plain.data(), plain.size());
  }
  out.insert(out.end(), t + at, t + e.text_len);
  return true;
}

// 'refuse()' - the message for an input that opens but whose data does not
// decrypt.
bool refuse(const run_state &run, const std::string &why) {
  set_error(error_kind::unreadable_encryption, run.input_path, why.c_str());
  return false;
}

// 'scanned_xref()' - cross-reference data made from the scan, for an input
// whose own does not lead to a trailer that names /Encrypt (a damaged
// table, a wrong startxref): one section, the last trailer dictionary or
// cross-reference stream dictionary that holds /Encrypt, and an entry for
// the last definition of each number the scan found.
xref_data scanned_xref(const run_state &run, const unsigned char *input, std::int64_t len) {
  xref_data x;
  std::int64_t dict = -1;
  keyword_finder trailer = make_keyword_finder(input, len, "trailer");
  for (std::int64_t t = next_keyword(trailer, 0); t >= 0; t = next_keyword(trailer, t + 7)) {
    const std::int64_t d = skip_ws_comments(input, len, t + 7);
    if (d + 1 < len && input[d] == '<' && input[d + 1] == '<' && top_level_value(input + d, len - d, "Encrypt").found)
      dict = d;
  }
  for (const obj_entry &e : run.table.entries) {
    if (!e.has_stream || e.dict_pos < 0 || e.dict_pos <= dict || !e.text) continue;
    if (has_type(e.text_bytes(), e.text_len, "XRef") && top_level_value(e.text_bytes(), e.text_len, "Encrypt").found)
      dict = e.dict_pos;
  }
  if (dict < 0) return x;
  xref_section s;
  s.dict_pos = dict;
  x.sections.push_back(s);
  std::map<std::int64_t, const obj_entry *> last;
  for (const obj_entry &e : run.table.entries)
    if (e.header_pos >= 0) last[e.num] = &e;
  for (const auto &[num, e] : last) {
    xref_entry r;
    r.num = num;
    r.field2 = e->header_pos;
    r.field3 = e->gen;
    r.kind = xref_kind::in_use;
    x.newest.push_back(static_cast<std::uint32_t>(x.entries.size()));
    x.entries.push_back(r);
  }
  return x;
}

}  // namespace

crypt_method stream_crypt_method(const input_encryption &enc, const unsigned char *text, std::int64_t len) {
  if (has_type(text, len, "XRef")) return crypt_method::identity;
  if (!enc.crypt.encrypt_metadata && has_type(text, len, "Metadata")) return crypt_method::identity;
  if (has_crypt_filter(text, len)) return crypt_method::identity;
  if (has_type(text, len, "EmbeddedFile")) return enc.crypt.files;
  return enc.crypt.streams;
}

bool decrypt_input(run_state &run, const unsigned char *input, std::int64_t len, const xref_data &xref) {
  const std::string *password = run.options.password ? &*run.options.password : nullptr;
  file_encryption f = read_file_encryption(input, len, xref, password);
  if (f.status == encryption_status::plain) f = read_file_encryption(input, len, scanned_xref(run, input, len), password);
  switch (f.status) {
    case encryption_status::plain:
      return refuse(run, "no trailer names its encryption dictionary");
    case encryption_status::needs_password:
      if (run.options.takes_password)
        set_error(error_kind::password_needed, run.input_path);
      else
        set_error(error_kind::encrypted_input, run.input_path);
      return false;
    case encryption_status::wrong_password:
      set_error(error_kind::wrong_password, run.input_path);
      return false;
    case encryption_status::unsupported_handler:
      set_error(error_kind::unsupported_security_handler, f.handler.c_str(), run.input_path);
      return false;
    case encryption_status::unreadable:
      return refuse(run, f.why);
    case encryption_status::readable:
      break;
  }
  input_encryption &enc = run.encryption;
  enc.encrypted = true;
  enc.crypt = f.crypt;
  enc.revision = f.revision;
  enc.dict_num = f.dict_num;
  if (f.dict_num < 0) enc.dict_text.assign(reinterpret_cast<const char *>(input + f.dict_pos), static_cast<std::size_t>(f.dict_len));
  enc.id0 = f.id0;
  enc.id1 = f.id_found ? f.id1 : f.id0;

  std::vector<string_token> strings;
  std::vector<unsigned char> text;
  for (obj_entry &e : run.table.entries) {
    if (e.num == enc.dict_num || !e.text || e.text_len <= 0) continue;
    const bool xref_stream = e.has_stream && has_type(e.text_bytes(), e.text_len, "XRef");
    if (xref_stream) continue;

    // The stream's data.
    if (e.has_stream && e.stream_data && e.stream_len > 0) {
      const crypt_method m = stream_crypt_method(enc, e.text_bytes(), e.text_len);
      if (m == crypt_method::identity && has_crypt_filter(e.text_bytes(), e.text_len) && enc.revision < 5)
        return refuse(run, format_text("object %ld is a stream with a crypt filter of its own, which is not read",
                                       static_cast<long>(e.num)));
      if (m != crypt_method::identity) {
        // The data as readers take it (a right /Length may count a last
        // byte LF or CR of the ciphertext).
        const stream_extent x = stream_data_extent(run.table, input, len, e);
        std::vector<unsigned char> plain;
        if (!decrypt_object_data(enc.crypt, m, e.num, e.gen, x.data, static_cast<std::size_t>(x.len), plain))
          return refuse(run, format_text("the encrypted data of object %ld is not whole blocks of AES",
                                         static_cast<long>(e.num)));
        enc.plain_data.push_back(std::move(plain));
        const std::vector<unsigned char> &held = enc.plain_data.back();
        e.stream_data = held.data();
        e.stream_len = static_cast<std::int64_t>(held.size());
        e.eol = x.eol == stream_eol::none ? stream_eol::lf : x.eol;
      }
    }

    // The strings of its text.
    if (enc.crypt.strings == crypt_method::identity) continue;
    if (!std::memchr(e.text.get(), '(', static_cast<std::size_t>(e.text_len)) &&
        !std::memchr(e.text.get(), '<', static_cast<std::size_t>(e.text_len)))
      continue;
    find_string_tokens(e.text_bytes(), e.text_len, strings);
    if (strings.empty()) continue;
    if (!decrypt_strings(enc, enc.crypt.strings, e, strings, text))
      return refuse(run, format_text("a string of object %ld does not decrypt", static_cast<long>(e.num)));
    owned_text copy = extract_dict_text(text.data(), 0, static_cast<std::int64_t>(text.size()), &e.text_len);
    if (!copy) throw std::bad_alloc();
    e.text = std::move(copy);
  }
  return true;
}

}  // namespace quire
