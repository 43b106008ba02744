// Reading an object where an offset says it begins: the header, the value,
// a stream's data by its /Length or up to "endstream", and where an entry
// of the cross-reference data lands.
#include <gtest/gtest.h>

#include <string>

#include "xref/object_at.h"

namespace {

// The pointer is into s's own buffer, so the string must outlive every use of it; the tests pass
// named strings, not temporaries.
const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }
std::int64_t size(const std::string &s) { return static_cast<std::int64_t>(s.size()); }

}  // namespace

// A header is accepted only if it begins exactly at pos: leading white-space is refused, while
// white-space between its parts may be of any kind and length.
TEST(ObjectAt, Headers) {
  const struct {
    const char *what;
    std::string text;
    // Non-zero only for "inside a number": from offset 1, "15 0 obj" reads as "5 0 obj", a whole
    // header, so only the digit before pos shows that it is wrong.
    std::int64_t pos;
    bool found;
    // Fillers in the rows where found is false; they are not compared there.
    std::int64_t num, gen;
  } cases[] = {
      {"plain", "12 0 obj\n<< >>\nendobj", 0, true, 12, 0},
      {"more white-space", "7 \r\n 3  obj (x) endobj", 0, true, 7, 3},
      {"a dictionary right after obj", "5 0 obj<</A 1>>endobj", 0, true, 5, 0},
      {"obj continued by a letter", "5 0 objx", 0, false, 0, 0},
      {"inside a number", "15 0 obj", 1, false, 0, 0},
      {"no generation", "5 obj", 0, false, 0, 0},
      {"white-space first", " 5 0 obj", 0, false, 0, 0},
      {"cut short", "5 0 ob", 0, false, 0, 0},
  };
  for (const auto &c : cases) {
    const quire::indirect_object o = quire::read_object_at(bytes(c.text), size(c.text), c.pos);
    EXPECT_EQ(o.found, c.found) << c.what;
    if (!c.found) continue;
    EXPECT_EQ(o.num, c.num) << c.what;
    EXPECT_EQ(o.gen, c.gen) << c.what;
    EXPECT_GT(o.end, 0) << c.what;  // endobj found
  }
}

// Stream data: by a direct /Length that ends at "endstream"; up to
// "endstream" when /Length is indirect or wrong.
TEST(ObjectAt, StreamData) {
  const struct {
    const char *what;
    std::string text;
    std::string data;
    // False whenever the data's end had to be found by searching for "endstream", so also for an
    // indirect /Length.
    bool length_ok;
    // The object number in an indirect /Length, 9 for "9 0 R"; -1 when the value is direct.
    std::int64_t length_ref;
  } cases[] = {
      {"direct /Length", "1 0 obj\n<< /Length 5 >>\nstream\nabcde\nendstream\nendobj\n", "abcde", true, -1},
      {"CR LF after stream", "1 0 obj\n<< /Length 3 >>\nstream\r\nabc\r\nendstream\nendobj\n", "abc", true, -1},
      {"data holding endstream", "1 0 obj\n<< /Length 12 >>\nstream\nxx endstream\nendstream endobj", "xx endstream",
       true, -1},
      {"/Length too long", "1 0 obj\n<< /Length 50 >>\nstream\nabc\nendstream\nendobj\n", "abc", false, -1},
      {"/Length indirect", "1 0 obj\n<< /Length 9 0 R >>\nstream\nabcd\nendstream\nendobj\n", "abcd", false, 9},
  };
  for (const auto &c : cases) {
    const quire::indirect_object o = quire::read_object_at(bytes(c.text), size(c.text), 0);
    // Stops here on failure, because substr() below throws if data_pos lies past the text.
    ASSERT_TRUE(o.found && o.is_stream) << c.what;
    // The line end before "endstream" is not data, whichever way the end was found:
    // "abc\r\nendstream" gives 3 bytes.
    EXPECT_EQ(c.text.substr(static_cast<std::size_t>(o.data_pos), static_cast<std::size_t>(o.data_len)), c.data)
        << c.what;
    EXPECT_EQ(o.length_ok, c.length_ok) << c.what;
    EXPECT_EQ(o.length_ref, c.length_ref) << c.what;
    EXPECT_GT(o.end, 0) << c.what;
  }
  // An indirect /Length, once resolved, ends the data where it says.
  std::string t = "1 0 obj\n<< /Length 9 0 R >>\nstream\nxx endstream\nendstream\nendobj\n";
  quire::indirect_object o = quire::read_object_at(bytes(t), size(t), 0);
  // 12 plays the value of object 9, which t does not hold. It covers "xx endstream", so the data
  // runs past the first "endstream" to the real one.
  quire::set_stream_length(o, bytes(t), size(t), 12);
  EXPECT_TRUE(o.length_ok);
  EXPECT_EQ(o.data_len, 12);
}

// An entry matches only if number and generation both agree with the header found; white-space
// before that header is told apart from a direct hit.
TEST(ObjectAt, EntryTargets) {
  const std::string t = "%PDF-1.4\n1 0 obj\n(a)\nendobj\n  2 5 obj\n(b)\nendobj\n";
  // "%PDF-1.4\n" is 9 bytes, so object 1 begins at 9. Object 2 begins at 30, after two spaces,
  // which makes two - 2 the first of them.
  const std::int64_t one = 9, two = static_cast<std::int64_t>(t.find("2 5 obj"));
  auto entry = [](std::int64_t num, std::int64_t offset, std::int64_t gen) {
    quire::xref_entry e;
    e.num = num;
    e.kind = quire::xref_kind::in_use;
    // For an in-use entry field2 is the byte offset and field3 the generation.
    e.field2 = offset;
    e.field3 = gen;
    return e;
  };
  using quire::entry_target;
  const struct {
    const char *what;
    quire::xref_entry e;
    entry_target want;
  } cases[] = {
      {"on the header", entry(1, one, 0), entry_target::header},
      {"on white-space before it", entry(2, two - 2, 5), entry_target::after_space},
      {"one byte into it", entry(2, two + 1, 5), entry_target::elsewhere},
      {"another object", entry(3, one, 0), entry_target::elsewhere},
      {"another generation", entry(2, two, 0), entry_target::elsewhere},
      {"past the file", entry(1, 1000, 0), entry_target::elsewhere},
  };
  // Offset 1000 lies far past the 49 bytes of t, so the size passed here is what bounds the read.
  for (const auto &c : cases) EXPECT_EQ(quire::entry_target_of(bytes(t), size(t), c.e), c.want) << c.what;
}
