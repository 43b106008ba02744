// Encrypting the output's objects under their new numbers (generation 0).
#include "write/encrypt_output.h"

#include <cstring>
#include <stdexcept>
#include <vector>

#include "core/error.h"
#include "lex/dict_entries.h"
#include "lex/string_tokens.h"
#include "write/parallel_jobs.h"
#include "write/rewrite_references.h"

namespace quire {

namespace {

// Vectors that one object may take: entry i of the plan counts from
// i * iv_block, the hint stream after every entry.
constexpr std::uint64_t iv_block = std::uint64_t{1} << 24;

constexpr char hex_digits[] = "0123456789abcdef";

// Two hex digits per byte between the angle brackets, so n bytes take 2n + 2 characters and an
// empty string becomes "<>". Hex needs no escapes, whatever bytes the ciphertext holds.
void append_hex_string(byte_buf &b, const unsigned char *p, std::size_t n) {
  buf_byte(b, '<');
  for (std::size_t i = 0; i < n; ++i) {
    buf_byte(b, static_cast<unsigned char>(hex_digits[p[i] >> 4]));
    buf_byte(b, static_cast<unsigned char>(hex_digits[p[i] & 15]));
  }
  buf_byte(b, '>');
}

// The scratch of one thread.
struct crypt_scratch {
  std::vector<string_token> strings;
  // Both are refilled for each string; keeping them between calls spares an allocation per string.
  std::vector<unsigned char> plain, sealed;
};

// 'append_encrypted_strings()' - t[0, len) with each string replaced by the
// hex string of its ciphertext under object num's key.
void append_encrypted_strings(const run_state &run, std::int32_t num, const unsigned char *t, std::int64_t len,
                              iv_source &ivs, crypt_scratch &s, byte_buf &out) {
  const document_crypt &c = run.encryption.crypt;
  find_string_tokens(t, len, s.strings);
  std::int64_t at = 0;
  // The tokens must come in rising order without overlap, since the gap before each is copied by
  // an unsigned length. In "[(ab) 7]" the token covers [1, 5): "[" is copied, the hex string
  // follows, and " 7]" is the tail copied after the loop.
  for (const string_token &tok : s.strings) {
    buf_bytes(out, t + at, static_cast<std::uint64_t>(tok.begin - at));
    at = tok.end;
    string_token_bytes(t, tok, s.plain);
    // Sized beforehand, because the encryption writes through a bare pointer.
    s.sealed.resize(encrypted_size(c.strings, s.plain.size()));
    encrypt_object_data(c, c.strings, num, 0, s.plain.data(), s.plain.size(), ivs, s.sealed.data());
    append_hex_string(out, s.sealed.data(), s.sealed.size());
  }
  buf_bytes(out, t + at, static_cast<std::uint64_t>(len - at));
}

// 'holds_string()' - whether t[0, len) may hold a string.
bool holds_string(const unsigned char *t, std::uint64_t len) {
  // A quick filter that may say yes too often: the "<<" of a dictionary counts as well. A no is
  // certain, as a string opens with one of these two characters.
  return std::memchr(t, '(', len) || std::memchr(t, '<', len);
}

// 'encrypt_entry()' - entry e's text and data encrypted.
void encrypt_entry(const run_state &run, plan_entry &e, iv_source &ivs, crypt_scratch &s) {
  out_rec &rec = e.rec;
  const document_crypt &c = run.encryption.crypt;
  const bool strings = c.strings != crypt_method::identity;
  if (!rec.data) {
    // A plain object: its strings alone.
    if (!strings || !holds_string(rec.text, rec.text_len)) return;
    byte_buf text;
    buf_init_exact(text, rec.text_len + rec.text_len / 2 + 64);
    append_encrypted_strings(run, e.num, rec.text, static_cast<std::int64_t>(rec.text_len), ivs, s, text);
    rec.own_text(std::move(text));
    return;
  }

  // A stream: "N 0 obj\n", its dictionary, "stream\n".
  const std::string_view t = rec.text_view();
  const std::size_t head = t.find('\n');
  constexpr std::string_view stream_line = "stream\n";
  if (head == std::string_view::npos || t.size() < head + 1 + stream_line.size()) return;
  const unsigned char *dict = rec.text + head + 1;
  // For "7 0 obj\n<</Length 5>>\nstream\n", 29 bytes, head is 7 and dict_len is 29 - 7 - 1 - 7 =
  // 14: the dictionary with its closing newline.
  const auto dict_len = static_cast<std::int64_t>(t.size() - head - 1 - stream_line.size());
  // Chosen from the dictionary as it stands before any rewriting; dict points into rec.text, which
  // is replaced only after its last use.
  const crypt_method m = stream_crypt_method(run.encryption, dict, dict_len);
  const std::uint64_t sealed_len = encrypted_size(m, rec.data_len);
  const bool same_length = sealed_len == rec.data_len;
  // When the length stays and the dictionary holds no string to encrypt, the text is left as it
  // is.
  if (!same_length || (strings && holds_string(dict, static_cast<std::uint64_t>(dict_len)))) {
    // The dictionary again: its strings encrypted, /Length the new length.
    std::vector<dict_entry> entries;
    byte_buf text;
    buf_init_exact(text, rec.text_len + rec.text_len / 2 + 64);
    buf_bytes(text, rec.text, head + 1);
    if (!same_length && split_dict_entries(dict, dict_len, entries)) {
      buf_str(text, "<<");
      for (const dict_entry &x : entries) {
        // The old entry is dropped whatever its value, a number or a reference, so that the one
        // appended below is the only /Length.
        if (key_is(dict, x, "/Length")) continue;
        buf_byte(text, ' ');
        buf_bytes(text, dict + x.key_pos, static_cast<std::uint64_t>(x.key_len));
        buf_byte(text, ' ');
        if (strings)
          append_encrypted_strings(run, e.num, dict + x.value_pos, x.value_len, ivs, s, text);
        else
          buf_bytes(text, dict + x.value_pos, static_cast<std::uint64_t>(x.value_len));
      }
      buf_str(text, " /Length ");
      append_decimal(text, static_cast<std::int64_t>(sealed_len));
      buf_str(text, " >>\n");
    } else if (!same_length) {
      // Without the entries the new length cannot be put in, and the old /Length would not fit the
      // encrypted data.
      throw std::runtime_error("a stream dictionary that cannot be split");
    } else {
      append_encrypted_strings(run, e.num, dict, dict_len, ivs, s, text);
    }
    buf_str(text, stream_line);
    rec.own_text(std::move(text));
  }
  // The data stays plain here, though the dictionary's strings may have been encrypted above.
  if (m == crypt_method::identity) return;
  // At least one byte is asked for, so that empty data still gets a block.
  heap_block<unsigned char> sealed = heap_alloc<unsigned char>(sealed_len ? sealed_len : 1);
  encrypt_object_data(c, m, e.num, 0, rec.data, rec.data_len, ivs, sealed.get());
  rec.own_data(std::move(sealed), sealed_len);
}

// 'encrypted_in_place()' - whether the entry is one that encrypt_output
// encrypts.
bool to_encrypt(const run_state &run, const plan_entry &e) {
  if (e.compressed()) return false;
  switch (e.kind) {
    case entry_kind::input_object:
      // The comparison uses the object's number in the input, as dict_num is one too; e.num is the
      // new number.
      return !(e.source && e.source->num == run.encryption.dict_num);
    case entry_kind::page_node:
    case entry_kind::object_stream:
      return true;
    case entry_kind::linearization_dict:
    case entry_kind::hint_stream:
    case entry_kind::xref_stream:
      break;
  }
  return false;
}

}  // namespace

// Entries must have their final numbers by now, since each is encrypted under e.num. The source
// set up in plan.ivs is what encrypt_hint_data copies later, so this call comes first.
bool encrypt_output(const run_state &run, output_plan &plan) {
  if (!run.encryption.encrypted) return true;
  if (run.options.fixed_iv_seed) {
    make_fixed_iv_source(plan.ivs, run.options.fixed_iv_seed);
  } else if (!make_iv_source(plan.ivs)) {
    set_error(error_kind::optimize_fault, run.input_path);
    return false;
  }
  std::vector<std::size_t> jobs;
  std::uint64_t bytes = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    if (!to_encrypt(run, plan.entries[i])) continue;
    // Plan indexes are kept, not job indexes: the vectors of an entry follow from its place in the
    // plan, whichever thread takes it and in whatever order.
    jobs.push_back(i);
    bytes += plan.entries[i].rec.size();
  }
  run_jobs(jobs.size(), bytes, [&](std::size_t j, deflate_state &) {
    thread_local crypt_scratch scratch;
    // Each job counts in its own copy, so the threads share no counter.
    iv_source ivs = plan.ivs;
    // Entry 3 starts at 3 * 16777216 = 50331648 and stays clear of entry 4 as long as it takes no
    // more than 16777216 vectors.
    ivs.counter = jobs[j] * iv_block;
    encrypt_entry(run, plan.entries[jobs[j]], ivs, scratch);
  });
  return true;
}

void encrypt_hint_data(const run_state &run, output_plan &plan, std::int32_t num, heap_block<unsigned char> &data,
                       std::uint64_t &len) {
  if (!run.encryption.encrypted) return;
  const document_crypt &c = run.encryption.crypt;
  const std::uint64_t sealed_len = encrypted_size(c.streams, len);
  heap_block<unsigned char> sealed = heap_alloc<unsigned char>(sealed_len ? sealed_len : 1);
  iv_source ivs = plan.ivs;
  // One block past the last entry: with 5 entries, numbered 0 to 4, the count starts at 5 *
  // 16777216 = 83886080.
  ivs.counter = plan.entries.size() * iv_block;
  encrypt_object_data(c, c.streams, num, 0, data.get(), len, ivs, sealed.get());
  // The plain data is the input of the encryption, so data and len change only once it is done.
  data = std::move(sealed);
  len = sealed_len;
}

std::string encrypt_trailer_entry(const run_state &run, const output_plan &plan) {
  const input_encryption &enc = run.encryption;
  if (!enc.encrypted) return "";
  if (enc.dict_num < 0) return " /Encrypt " + enc.dict_text;
  return " /Encrypt " + std::to_string(plan.new_number(enc.dict_num)) + " 0 R";
}

std::string encrypted_file_id(const run_state &run) {
  std::string id = "/ID [<";
  // The inner += appends the high digit and the outer one the low digit: 0xa7 gives "a7". Reading
  // the bytes as unsigned char keeps both indexes within 0 to 15.
  for (const unsigned char c : run.encryption.id0) (id += hex_digits[c >> 4]) += hex_digits[c & 15];
  id += "><";
  for (const unsigned char c : run.encryption.id1) (id += hex_digits[c >> 4]) += hex_digits[c & 15];
  return id + ">]";
}

}  // namespace quire
