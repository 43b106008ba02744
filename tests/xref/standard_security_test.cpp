// The encryption dictionary's reading: files that the peer tool encrypts
// with each revision of the standard security handler, opened with no
// password, the user's, the owner's and a wrong one; then damaged and
// hostile dictionaries, each refused with its reason.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "xref/object_at.h"
#include "xref/read_xref.h"
#include "xref/standard_security.h"
#include "xref_fixture.h"

namespace {

using quire::encryption_status;
using quire_test::run_command;
using quire_test::shell_quote;

// The result points into s and carries no length, so the string must outlive every use of it and
// callers pass size() alongside.
const unsigned char *u8(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// A one-page file whose content stream and /Info title are plain text.
std::string plain_document() {
  // The builder records each object's offset as it is written, so the objects come before
  // in_use(), whose map lookup throws for a number not yet written, and the table comes last.
  quire_xref_test::file_builder b;
  const std::string content = "BT /F1 12 Tf 72 712 Td (Hello, encrypted world) Tj ET";
  b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.object(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  b.object(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 4 0 R >>");
  // /Length counts the content alone, here 53 bytes; the line break before endstream is outside
  // it.
  b.object(4, "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "\nendstream");
  b.object(5, "<< /Title (A title) >>");
  // Rows 0 to 5 are consecutive, so table() writes them as one subsection headed "0 6", and /Size
  // is the highest object number plus one.
  const std::int64_t x = b.table({{'f', 0, 0, 65535}, b.in_use(1), b.in_use(2), b.in_use(3), b.in_use(4), b.in_use(5)},
                                 "/Size 6 /Root 1 0 R /Info 5 0 R /ID [<0123456789abcdef0123456789abcdef><0123456789abcdef0123456789abcdef>]");
  return b.finish(x);
}

// 'read_with()' - the file's encryption read with password (null: none).
quire::file_encryption read_with(const std::string &file, const std::string *password) {
  // A null password and a pointer to an empty string are different inputs: the first offers no
  // password, the second offers the empty one.
  const quire::xref_data x = quire::read_file_xref(u8(file), static_cast<std::int64_t>(file.size()));
  return quire::read_file_encryption(u8(file), static_cast<std::int64_t>(file.size()), x, password);
}

// 'content_found()' - whether a stream of the file decrypts to text holding
// the content stream's words.
bool content_found(const std::string &file, const quire::file_encryption &f) {
  // The sections are parsed again here, so the caller needs only the file's bytes and the
  // encryption result. newest holds indexes into entries, not object numbers.
  const quire::xref_data x = quire::read_file_xref(u8(file), static_cast<std::int64_t>(file.size()));
  for (const std::uint32_t i : x.newest) {
    const quire::xref_entry &e = x.entries[i];
    // Only objects with an offset of their own are looked at; the test has qpdf write no object
    // streams, so the content stream is among them.
    if (e.kind != quire::xref_kind::in_use) continue;
    const quire::indirect_object o = quire::read_object_at(u8(file), static_cast<std::int64_t>(file.size()), e.offset());
    if (!o.found || !o.is_stream) continue;
    std::vector<unsigned char> plain;
    // A stream that does not decrypt is passed over rather than reported, so a file read with the
    // wrong password ends in false and not in a test failure here.
    if (!quire::decrypt_stream_data(f, o.num, o.gen, u8(file) + o.data_pos, o.data_len, plain)) continue;
    // The search is on decrypted bytes with no filter undone, which works only while the stream is
    // stored uncompressed.
    if (std::string(plain.begin(), plain.end()).find("Hello, encrypted world") != std::string::npos) return true;
  }
  return false;
}

}  // namespace

TEST(StandardSecurity, EachRevisionWithEachPassword) {
  if (!quire_test::tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  quire_test::temp_dir dir;
  const std::string in = dir.file("plain.pdf");
  quire_test::write_file(in, plain_document());
  const struct {
    const char *what, *options;
    int revision;
    quire::crypt_method streams;
  } revisions[] = {
      {"RC4 40", "40 --", 2, quire::crypt_method::rc4},
      {"RC4 128", "128 --use-aes=n --", 3, quire::crypt_method::rc4},
      {"AES-128", "128 --use-aes=y --", 4, quire::crypt_method::aes128},
      {"AES-256 revision 5", "256 --force-R5 --", 5, quire::crypt_method::aes256},
      {"AES-256", "256 --", 6, quire::crypt_method::aes256},
  };
  // empty is a real, zero-length password; its address is not null, so it takes a different path
  // from the nullptr read below.
  const std::string user = "user", owner = "owner", wrong = "nobody", empty;
  for (const auto &r : revisions) {
    // Five revisions, each without and with a user password, make ten files. Each is written to
    // the same out.pdf and read into memory before the next replaces it.
    for (const bool with_user : {false, true}) {
      const std::string out = dir.file("out.pdf");
      // The RC4 rows need --allow-weak-crypto, and content_found() relies on the two stream
      // options. Each options string ends in "--", which closes qpdf's --encrypt group before the
      // file names.
      const std::string cmd = "qpdf --allow-weak-crypto --compress-streams=n --object-streams=disable --encrypt " +
                              shell_quote(with_user ? user : "") + " " + owner + " " + r.options + " " +
                              shell_quote(in) + " " + shell_quote(out);
      const auto made = run_command(cmd, true);
      // qpdf exits with 3 when it succeeded with warnings, so the output is still usable then.
      ASSERT_TRUE(made.status == 0 || made.status == 3) << cmd << "\n" << made.out;
      const std::string file = quire_test::read_file(out);
      const std::string shown = std::string(r.what) + (with_user ? " with a user password" : "");

      const quire::file_encryption none = read_with(file, nullptr);
      EXPECT_TRUE(none.encrypted) << shown;
      EXPECT_EQ(none.revision, r.revision) << shown;
      // With an empty user password the file must open although none was given; with a real one
      // the reader must ask for it instead of failing.
      if (with_user) {
        EXPECT_EQ(none.status, encryption_status::needs_password) << shown;
        EXPECT_FALSE(none.readable) << shown;
      } else {
        EXPECT_EQ(none.status, encryption_status::readable) << shown << ": " << none.why;
        EXPECT_TRUE(content_found(file, none)) << shown;
      }
      // The choice is made by comparing addresses, not text. Two passwords remain for each file:
      // user and owner when a user password is set, owner and empty when it is not.
      for (const std::string *pw : {&user, &owner, &empty}) {
        if (!with_user && pw == &user) continue;  // "user" is then a wrong password
        if (with_user && pw == &empty) continue;
        const quire::file_encryption f = read_with(file, pw);
        EXPECT_EQ(f.status, encryption_status::readable) << shown << ", password '" << *pw << "': " << f.why;
        EXPECT_EQ(f.crypt.streams, r.streams) << shown;
        EXPECT_TRUE(content_found(file, f)) << shown << ", password '" << *pw << "'";
      }
      // "nobody" matches neither password in either variant, so this must be wrong_password even
      // for the file that opens without one.
      const quire::file_encryption bad = read_with(file, &wrong);
      EXPECT_EQ(bad.status, encryption_status::wrong_password) << shown;
      EXPECT_FALSE(content_found(file, bad)) << shown;
      EXPECT_GT(bad.dict_num, 0) << shown << ": the dictionary is an object of its own";
      EXPECT_TRUE(bad.id_found) << shown;
    }
  }
}

// Dictionaries that cannot be read, each with the clause that says why; no
// key is made from any of them.
TEST(StandardSecurity, DamagedAndHostileDictionaries) {
  // The strings are hexadecimal, two digits to a byte: 64 digits give the 32 bytes revisions 2 to
  // 4 use, and 96 give the 48 of revisions 5 and 6.
  const std::string o32 = "<" + std::string(64, 'a') + ">", u32 = "<" + std::string(64, 'b') + ">";
  const std::string o48 = "<" + std::string(96, 'a') + ">", u48 = "<" + std::string(96, 'b') + ">";
  // /Length is left out so that each case built on this can add its own without a duplicate key.
  const std::string v2 = "/Filter /Standard /V 2 /R 3 /P -4 /O " + o32 + " /U " + u32;
  const struct {
    const char *what;
    std::string encrypt;  // the object's body, or "" for a direct dictionary in the trailer
    std::string direct;
    encryption_status status;
    // A fragment that must occur in the reported reason, not its whole text.
    const char *why;
  } cases[] = {
      {"/Length 0", "<< " + v2 + " /Length 0 >>", "", encryption_status::unreadable, "/Length is not 40 to 128 bits"},
      {"/Length 4096", "<< " + v2 + " /Length 4096 >>", "", encryption_status::unreadable, "/Length is not 40 to 128"},
      {"/R 99", "<< /Filter /Standard /V 2 /R 99 /O " + o32 + " /U " + u32 + " >>", "", encryption_status::unreadable,
       "/V 2 /R 99"},
      {"/O of 3 bytes", "<< /Filter /Standard /V 2 /R 3 /Length 128 /O <616263> /U " + u32 + " >>", "",
       encryption_status::unreadable, "/O or /U is not a string of 32 bytes"},
      {"revision 6 without /UE", "<< /Filter /Standard /V 5 /R 6 /O " + o48 + " /U " + u48 + " /OE " + o32 + " >>",
       "", encryption_status::unreadable, "/OE or /UE"},
      {"a stream", "<< " + v2 + " /Length 4 >>\nstream\nabcd\nendstream", "", encryption_status::unreadable,
       "cannot be read"},
      {"a reference to itself", "6 0 R", "", encryption_status::unreadable, "cannot be read"},
      {"another handler", "<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /R 4 >>", "",
       encryption_status::unsupported_handler, "other than the standard one"},
      {"an unknown crypt filter method",
       "<< /Filter /Standard /V 4 /R 4 /O " + o32 + " /U " + u32 + " /CF << /StdCF << /CFM /Fancy >> >> /StmF /StdCF >>",
       "", encryption_status::unreadable, "method is not V2, AESV2 or AESV3"},
      {"a filter /CF lacks",
       "<< /Filter /Standard /V 4 /R 4 /O " + o32 + " /U " + u32 + " /StmF /StdCF >>", "",
       encryption_status::unreadable, "/StmF names a crypt filter that /CF does not give"},
      {"the empty password does not open it", "<< " + v2 + " /Length 128 >>", "", encryption_status::needs_password,
       "needs a user password"},
      {"a direct dictionary", "", "<< " + v2 + " /Length 128 >>", encryption_status::needs_password,
       "needs a user password"},
  };
  for (const auto &c : cases) {
    quire_xref_test::file_builder b;
    b.object(1, "<< /Type /Catalog /Pages 2 0 R >>");
    b.object(2, "<< /Type /Pages /Kids [] /Count 0 >>");
    // When row 6 is added, the gap after 2 makes table() write two subsections, "0 3" and "6 1".
    std::vector<quire_xref_test::row> rows = {{'f', 0, 0, 65535}, b.in_use(1), b.in_use(2)};
    // /Size 7 leaves room for object 6, which only the cases with an indirect dictionary write.
    std::string trailer = "/Size 7 /Root 1 0 R /ID [<00112233445566778899aabbccddeeff><00>]";
    if (c.direct.empty()) {
      // Object 6 is written before its row is made, and its number is what lets the body "6 0 R"
      // refer to itself.
      b.object(6, c.encrypt);
      rows.push_back(b.in_use(6));
      trailer += " /Encrypt 6 0 R";
    } else {
      trailer += " /Encrypt " + c.direct;
    }
    // table() runs first, as the argument, so the text finish() closes already holds the section
    // whose offset it is given.
    const std::string file = b.finish(b.table(rows, trailer));
    const quire::file_encryption f = read_with(file, nullptr);
    EXPECT_TRUE(f.encrypted) << c.what;
    EXPECT_FALSE(f.readable) << c.what;
    EXPECT_EQ(f.status, c.status) << c.what << ": " << f.why;
    EXPECT_NE(f.why.find(c.why), std::string::npos) << c.what << ": " << f.why;
    // This holds for the needs_password cases too: a well-formed dictionary that the empty
    // password fails to open must leave no key behind.
    EXPECT_TRUE(f.crypt.key.empty()) << c.what;
    if (c.status == encryption_status::unsupported_handler) EXPECT_EQ(f.handler, "Adobe.PubSec");
    // A dictionary written straight into the trailer has no object number, which is reported as
    // -1.
    if (!c.direct.empty()) EXPECT_EQ(f.dict_num, -1) << c.what;
  }
}
