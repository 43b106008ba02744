/*
 * Runs quire_check on small generated files and compares its result, 1 or 0, and the text of
 * quire_last_error with what is expected. The fixtures are built in layers: lin_dict writes the
 * dictionary, lin_object wraps it in an object, and make_pdf puts the header line in front, fills
 * in the size and pads the file. The message is state that outlives a call, so each test reads it
 * before the next call that may change it. One test also lowers the descriptor limit of the whole
 * process and has to restore it before it ends.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// 'replace_all()' - every "{L}" in text replaced by value.
std::string replace_all(std::string text, const std::string &key, const std::string &value) {
  // The search goes on behind the inserted value, so a value that contained the key would not be
  // replaced again and the loop ends.
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + value.size()))
    text.replace(at, key.size(), value);
  return text;
}

// 'make_pdf()' - a file of exactly size bytes: the header line, then body
// with every "{L}" replaced by the size, then blanks.
std::string make_pdf(const std::string &body, std::size_t size) {
  // The placeholder is filled in before padding, because the number changes the length of the
  // text. Text longer than size is not cut: a size of 0 gives the bare text with "{L}" as 0, which
  // the test of small files uses.
  std::string text = replace_all("%PDF-1.4\n" + body, "{L}", std::to_string(size));
  if (text.size() < size) text.append(size - text.size(), ' ');
  return text;
}

// A linearization dictionary that passes, with one entry replaceable.
std::string lin_dict(const std::string &lin = "1", const std::string &l = "{L}",
                     const std::string &h = "[ 200 100 ]", const std::string &o = "3",
                     const std::string &e = "900", const std::string &n = "2",
                     const std::string &t = "1500") {
  // The defaults fit together for a file of 2000 bytes: /E 900 and /T 1500 lie below /L, which
  // make_pdf fills in. To replace a late entry, a call has to repeat the ones before it.
  return "<< /Linearized " + lin + " /L " + l + " /H " + h + " /O " + o + " /E " + e + " /N " + n +
         " /T " + t + " >>";
}

// The comment line of bytes above 127 is the customary mark of a PDF with binary content. It also
// means that the check has to pass over a line before it meets the object header.
std::string lin_object(const std::string &dict) { return "%\xe2\xe3\xcf\xd3\n1 0 obj\n" + dict + "\nendobj\n"; }

// what labels the case in a failure report. An empty want stands for two expectations: the result
// 1 and an empty message.
struct check_case {
  const char *what;
  std::string body;  // after the header line
  std::string want;  // "" for a linearized file; "{L}" stands for the size
};

// Has to exceed the longest fixture, which holds 1100 blanks and a dictionary, or make_pdf could
// not pad to this size. The cases with 1999 and 2001 rely on this value to be one below and one
// above the size.
constexpr std::size_t fixture_size = 2000;

}  // namespace

// Every message of the check that a file's content can reach, each by a
// fixture that passes every earlier test.
TEST(QuireCheck, MessagesInTheOrderOfTheTests) {
  // The rows follow the order of the tests, and a row for a late message carries valid values for
  // the earlier keys. The 1100 blanks push what follows them past the first 1024 bytes. The /L of
  // twenty nines does not fit in 64 bits and is reported as -1, just like a value that is no
  // number.
  const std::vector<check_case> cases = {
      {"passes", lin_object(lin_dict()), ""},
      {"no header object", "% nothing here\n", "no object header found in first 1024 bytes"},
      {"object 0 passed over", "0 0 obj\n<< >>\nendobj\n" + lin_object(lin_dict()), ""},
      {"obj inside a word", "1 0 objx " + lin_dict(), "no object header found in first 1024 bytes"},
      {"header beyond the buffer", std::string(1100, ' ') + lin_object(lin_dict()),
       "no object header found in first 1024 bytes"},
      {"dictionary after endobj", "1 0 obj\n5\nendobj\n2 0 obj\n" + lin_dict() + "\nendobj\n",
       "linearization dictionary not found in first object"},
      {"dictionary beyond the buffer", "1 0 obj\n" + std::string(1100, ' ') + lin_dict(),
       "linearization dictionary not found in first object"},
      {"dictionary not directly after the header", "1 0 obj\n% comment\n" + lin_dict(), ""},
      {"no /Linearized", lin_object("<< /L {L} /H [ 200 100 ] /O 3 /E 900 /N 2 /T 1500 >>"),
       "/Linearized key missing in first object dictionary"},
      {"/Linearized only in the next object",
       "1 0 obj\n<< /L {L} >>\nendobj\n2 0 obj\n" + lin_dict() + "\nendobj\n",
       "/Linearized key missing in first object dictionary"},
      {"version 1.0", lin_object(lin_dict("1.0")), ""},
      {"version +1", lin_object(lin_dict("+1")), ""},
      {"version .5", lin_object(lin_dict(".5")), "invalid /Linearized version value"},
      {"version a name", lin_object(lin_dict("/One")), "invalid /Linearized version value"},
      {"version missing", lin_object("<< /L {L} /Linearized>>"), "invalid /Linearized version value"},
      {"no /L", lin_object("<< /Linearized 1 /Length 5 >>"), "/L key missing in linearization dictionary"},
      {"/L wrong", lin_object(lin_dict("1", "1999")), "/L mismatch: declared 1999 vs actual {L}"},
      {"/L not a number", lin_object(lin_dict("1", "/X")), "/L mismatch: declared -1 vs actual {L}"},
      {"/L too large", lin_object(lin_dict("1", "99999999999999999999")),
       "/L mismatch: declared -1 vs actual {L}"},
      {"no /H", lin_object("<< /Linearized 1 /L {L} /O 3 >>"), "/H key missing in linearization dictionary"},
      {"/H a reference", lin_object(lin_dict("1", "{L}", "5 0 R")), "/H value is not an array"},
      {"/H one element", lin_object(lin_dict("1", "{L}", "[ 200 ]")),
       "/H array does not contain valid offset and length"},
      {"/H zero offset", lin_object(lin_dict("1", "{L}", "[ 0 100 ]")),
       "/H array does not contain valid offset and length"},
      {"/H four elements", lin_object(lin_dict("1", "{L}", "[200 100 1 2]")), ""},
      {"no /O", lin_object("<< /Linearized 1 /L {L} /H [ 200 100 ] /E 900 >>"),
       "/O key missing in linearization dictionary"},
      {"/O zero", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "0")), "/O value invalid"},
      {"no /E", lin_object("<< /Linearized 1 /L {L} /H [ 200 100 ] /O 3 /N 2 >>"),
       "/E key missing in linearization dictionary"},
      {"/E zero", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "0")), "/E value invalid (0)"},
      {"/E beyond /L", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "2001")),
       "/E value invalid (2001)"},
      {"/E equal to /L", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "{L}")), ""},
      {"no /N", lin_object("<< /Linearized 1 /L {L} /H [ 200 100 ] /O 3 /E 900 /T 5 >>"),
       "/N key missing in linearization dictionary"},
      {"/N negative", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "900", "-4")),
       "/N value invalid (-4)"},
      {"no /T", lin_object("<< /Linearized 1 /L {L} /H [ 200 100 ] /O 3 /E 900 /N 2 >>"),
       "/T key missing in linearization dictionary"},
      {"/T equal to /L", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "900", "2", "{L}")),
       "/T value invalid ({L})"},
      {"/T not a number", lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "900", "2", "(x)")),
       "/T value invalid (-1)"},
      // The dictionary range bounds every key search: a /T after the closing
      // ">>" is not seen.
      {"key after the dictionary",
       lin_object("<< /Linearized 1 /L {L} /H [ 200 100 ] /O 3 /E 900 /N 2 >> /T 1500"),
       "/T key missing in linearization dictionary"},
      // Keys count in nested dictionaries too; the first occurrence is read.
      {"key in a nested dictionary",
       lin_object("<< /Linearized 1 /X << /T 1500 >> /L {L} /H [ 200 100 ] /O 3 /E 900 /N 2 >>"), ""},
      // Not closed within the bytes read: examined over what was read.
      {"dictionary not closed in the buffer",
       lin_object("<< /Linearized 1 /L {L} /H [ 200 100 ] /O 3 /E 900 /N 2 /T 1500 /Pad << " +
                  std::string(1000, 'x')),
       ""},
  };
  temp_dir dir;
  for (const auto &c : cases) {
    std::string path = dir.file("f.pdf");
    write_file(path, make_pdf(c.body, fixture_size));
    // The expected text gets the same size as the file, so the row with /L 1999 expects "declared
    // 1999 vs actual 2000".
    std::string want = replace_all(c.want, "{L}", std::to_string(fixture_size));
    // EXPECT lets the remaining cases run after a failure. A passing case that follows a failing
    // one also shows that the old message is gone.
    EXPECT_EQ(quire_check(path.c_str()), want.empty() ? 1 : 0) << c.what;
    EXPECT_EQ(std::string(quire_last_error()), want) << c.what;
  }
}

TEST(QuireCheck, ArgumentFileAndHeaderMessages) {
  temp_dir dir;
  EXPECT_EQ(quire_check(nullptr), 0);
  EXPECT_STREQ(quire_last_error(), "input_path is NULL or empty");
  EXPECT_EQ(quire_check(""), 0);
  EXPECT_STREQ(quire_last_error(), "input_path is NULL or empty");

  std::string missing = dir.file("missing.pdf");
  EXPECT_EQ(quire_check(missing.c_str()), 0);
  EXPECT_EQ(std::string(quire_last_error()), "cannot stat '" + missing + "'");

  // 63 bytes are too few, whatever they hold; 64 are enough to be read.
  std::string small = dir.file("small.pdf");
  // Size 0 leaves the text unpadded, and the cut then makes it exactly 63 bytes.
  write_file(small, make_pdf(lin_object(lin_dict()), 0).substr(0, 63));
  EXPECT_EQ(quire_check(small.c_str()), 0);
  EXPECT_EQ(std::string(quire_last_error()), "file '" + small + "' is too small (63 bytes)");
  // Header line and blanks only. The complaint about the object header shows that a file of 64
  // bytes got past the size test.
  write_file(small, make_pdf("", 64));
  EXPECT_EQ(quire_check(small.c_str()), 0);
  EXPECT_STREQ(quire_last_error(), "no object header found in first 1024 bytes");

  // The header: exactly "%PDF-" at byte 0; nothing after the hyphen matters.
  std::string junk = dir.file("junk.pdf");
  // The extra blank brings the file to 2000 bytes while /L says 1999. The header message still
  // comes, so that test precedes the one of /L.
  write_file(junk, " " + make_pdf(lin_object(lin_dict()), fixture_size - 1));
  EXPECT_EQ(quire_check(junk.c_str()), 0);
  EXPECT_STREQ(quire_last_error(), "file does not start with %PDF-");
  // The replacement is as long as the original, so the size still matches /L and the version
  // characters are the sole difference.
  write_file(junk, replace_all(make_pdf(lin_object(lin_dict()), fixture_size), "%PDF-1.4", "%PDF-x.y"));
  EXPECT_EQ(quire_check(junk.c_str()), 1);
  // Lower case is refused: the comparison is exact.
  write_file(junk, replace_all(make_pdf(lin_object(lin_dict()), fixture_size), "%PDF-1.4", "%pdf-1.4"));
  EXPECT_EQ(quire_check(junk.c_str()), 0);
  EXPECT_STREQ(quire_last_error(), "file does not start with %PDF-");

  // A folder has metadata but no bytes to read.
  EXPECT_EQ(quire_check(dir.path().c_str()), 0);
  EXPECT_STREQ(quire_last_error(), "file does not start with %PDF-");
}

TEST(QuireCheck, CannotOpen) {
  // Metadata readable, opening impossible: no file descriptor is left (this
  // also works for a user whom permissions do not stop).
  temp_dir dir;
  std::string path = dir.file("f.pdf");
  // Written before the limit is lowered, as writing the file needs a descriptor itself.
  write_file(path, make_pdf(lin_object(lin_dict()), fixture_size));

  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  // Only the soft limit changes, so the process may raise it again without privileges. A low value
  // keeps the loop that uses up the descriptors short.
  low.rlim_cur = 32;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  std::vector<int> fds;
  // Opens until open fails, which leaves the process without a free descriptor. The list is kept
  // so that each one can be closed again.
  for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) fds.push_back(fd);
  int result = quire_check(path.c_str());
  // Result and message are copied here and compared only after the descriptors and the limit are
  // back, so a failed comparison cannot leave the process without descriptors.
  std::string msg = quire_last_error();
  for (int fd : fds) close(fd);
  setrlimit(RLIMIT_NOFILE, &old);

  EXPECT_EQ(result, 0);
  EXPECT_EQ(msg, "cannot open '" + path + "'");
  // The same file passes now, so the failure above came from the lack of descriptors and not from
  // its content.
  EXPECT_EQ(quire_check(path.c_str()), 1);
}

TEST(QuireCheck, LongPathMessageCutAt1023Bytes) {
  // Fifteen rounds of 201 bytes on top of 12 give a path of 3027 bytes, far more than the message
  // can hold.
  std::string path = "/nonexistent";
  while (path.size() < 3000) path += "/" + std::string(200, 'd');
  EXPECT_EQ(quire_check(path.c_str()), 0);
  std::string msg = quire_last_error();
  ASSERT_EQ(msg.size(), 1023u);
  // The opening words and the quote take 13 bytes, so 1010 bytes of the path remain and the
  // closing quote is lost.
  EXPECT_EQ(msg, ("cannot stat '" + path).substr(0, 1023));
}

TEST(QuireCheck, MessageLifetime) {
  temp_dir dir;
  std::string good = dir.file("good.pdf");
  std::string bad = dir.file("bad.pdf");
  write_file(good, make_pdf(lin_object(lin_dict()), fixture_size));
  // /O 0 makes this file fail with a message of its own, unlike the one for a missing file, so a
  // replaced message can be told apart.
  write_file(bad, make_pdf(lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "0")), fixture_size));

  // A failure's message stays until the next quire_ call that changes it.
  EXPECT_EQ(quire_check(bad.c_str()), 0);
  const char *first = quire_last_error();
  EXPECT_STREQ(first, "/O value invalid");
  // Compares the pointers, not the text: asking again neither moves nor clears the message.
  EXPECT_EQ(quire_last_error(), first);
  EXPECT_STREQ(quire_last_error(), "/O value invalid");

  // A later failure replaces it.
  EXPECT_EQ(quire_check(dir.file("none.pdf").c_str()), 0);
  EXPECT_EQ(std::string(quire_last_error()), "cannot stat '" + dir.file("none.pdf") + "'");

  // A success empties it.
  EXPECT_EQ(quire_check(good.c_str()), 1);
  EXPECT_STREQ(quire_last_error(), "");

  // quire_init and quire_cleanup empty it.
  EXPECT_EQ(quire_check(bad.c_str()), 0);
  EXPECT_EQ(quire_init(), 1);
  EXPECT_STREQ(quire_last_error(), "");
  EXPECT_EQ(quire_check(bad.c_str()), 0);
  quire_cleanup();
  EXPECT_STREQ(quire_last_error(), "");
  // The address is still the one from the first failure. A pointer kept by a caller therefore
  // shows the current text, and whoever needs an older message has to copy it.
  EXPECT_EQ(quire_last_error(), first);
}

TEST(QuireCheck, OnlyTheHeadOfTheFileIsRead) {
  // What lies after byte 1023 does not matter, only the size does.
  temp_dir dir;
  std::string path = dir.file("big.pdf");
  std::string text = make_pdf(lin_object(lin_dict("1", "{L}", "[ 200 100 ]", "3", "900", "2", "1500")), 5000000);
  // Overwrites every seventh byte from 2000 on with the low byte of its index, for example 208 at
  // 2000. The length stays the same, so /L still matches, and the first 1024 bytes are untouched.
  for (std::size_t i = 2000; i < text.size(); i += 7) text[i] = static_cast<char>(i);
  write_file(path, text);
  EXPECT_EQ(quire_check(path.c_str()), 1) << quire_last_error();
}
