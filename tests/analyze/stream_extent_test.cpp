// The data of a stream as readers take it: its /Length bytes where the
// keyword "endstream" bears the /Length out, the scanned bytes elsewhere.
#include <gtest/gtest.h>

#include <string>

#include "analyze/obj_table.h"
#include "analyze/stream_extent.h"
#include "analyze/pdf_fixture.h"

using namespace quire;
using namespace quire_test;

namespace {

// One row of the table below. with_stream turns dict and body into a file, and the other fields
// are what stream_data_extent must report for it.
struct extent_case {
  const char *what;
  std::string dict;  // the stream's dictionary
  std::string body;  // from the byte after "stream\n" to the end of the object
  std::string data;  // the data expected
  bool length_right;
  stream_eol eol;    // what stands between the data and "endstream"
};

// Object 5 holds 4, object 6 holds -3, object 7 is a dictionary.
std::string with_stream(const extent_case &c) {
  // The object under test is number 9. No object 8 is written, so "8 0 R" in a row is a reference
  // to nothing. The file has no cross-reference table and its trailer is empty, so objects can be
  // found only by scanning. A newline is added after the body, ahead of "endobj", which matters to
  // the row without "endstream".
  return "%PDF-1.4\n5 0 obj\n4\nendobj\n6 0 obj\n-3\nendobj\n7 0 obj\n<< /A 4 >>\nendobj\n"
         "9 0 obj\n" + c.dict + "\nstream\n" + c.body + "\nendobj\ntrailer\n<< >>\n%%EOF\n";
}

// Both ways of finding the end run over nearly the same four bytes, so a row shows which one was
// taken through length_right and through what happens to the end-of-line bytes.
TEST(StreamExtent, LengthDecidesOnlyWhereEndstreamBearsItOut) {
  using enum stream_eol;
  // A right /Length is kept to the byte: 5 over "abcd\r\n" leaves the CR in the data and just the
  // LF as end-of-line. A wrong one falls back to the scan: 3 stops before "d", and 6 ends inside
  // the keyword, after "abcd\ne". In the binary row 16 bytes reach past an inner "endstream",
  // where a scan stopping at the first keyword would give "ab". Without "endstream" the body's own
  // LF stays data, and the LF added by with_stream is the end-of-line.
  const extent_case cases[] = {
      {"right", "<< /Length 4 >>", "abcd\nendstream", "abcd", true, lf},
      {"right, CR LF", "<< /Length 4 >>", "abcd\r\nendstream", "abcd", true, crlf},
      {"right, CR", "<< /Length 4 >>", "abcd\rendstream", "abcd", true, cr},
      {"right, no end-of-line", "<< /Length 4 >>", "abcdendstream", "abcd", true, none},
      {"right, counting the LF", "<< /Length 5 >>", "abcd\nendstream", "abcd\n", true, none},
      {"right, counting the CR LF", "<< /Length 6 >>", "abcd\r\nendstream", "abcd\r\n", true, none},
      {"right, counting the LF of CR LF", "<< /Length 5 >>", "abcd\r\nendstream", "abcd\r", true, lf},
      {"right, data ending with a LF", "<< /Length 5 >>", "abcd\n\nendstream", "abcd\n", true, lf},
      {"right, binary endstream inside the data", "<< /Length 16 >>", "ab\nendstream xyz\nendstream",
       "ab\nendstream xyz", true, lf},
      {"right, indirect", "<< /Length 5 0 R >>", "abcd\nendstream", "abcd", true, lf},
      {"right, among other entries", "<< /Filter /AHx /Length 4 /DL 9 >>", "abcd\nendstream", "abcd", true, lf},
      {"-5", "<< /Length -5 >>", "abcd\nendstream", "abcd", false, lf},
      {"past the data", "<< /Length 40 >>", "abcd\nendstream", "abcd", false, lf},
      {"past the end of the file", "<< /Length 4000 >>", "abcd\nendstream", "abcd", false, lf},
      {"one short", "<< /Length 3 >>", "abcd\nendstream", "abcd", false, lf},
      {"two long", "<< /Length 6 >>", "abcd\nendstream", "abcd", false, lf},
      {"zero", "<< /Length 0 >>", "abcd\nendstream", "abcd", false, lf},
      {"missing", "<< /Filter /AHx >>", "abcd\nendstream", "abcd", false, lf},
      {"not an integer", "<< /Length 4.0 >>", "abcd\nendstream", "abcd", false, lf},
      {"a name", "<< /Length /Four >>", "abcd\nendstream", "abcd", false, lf},
      {"only in a nested dictionary", "<< /DecodeParms << /Length 4 >> >>", "abcd\nendstream", "abcd", false, lf},
      {"indirect, negative", "<< /Length 6 0 R >>", "abcd\nendstream", "abcd", false, lf},
      {"indirect, a dictionary", "<< /Length 7 0 R >>", "abcd\nendstream", "abcd", false, lf},
      {"indirect, missing", "<< /Length 8 0 R >>", "abcd\nendstream", "abcd", false, lf},
      {"indirect, the stream itself", "<< /Length 9 0 R >>", "abcd\nendstream", "abcd", false, lf},
      {"right but endstream glued to a word", "<< /Length 4 >>", "abcd\nendstreamx\nendstream",
       "abcd\nendstreamx", false, lf},
      {"no endstream: up to endobj", "<< /Length 4 >>", "abcd\n", "abcd\n", false, lf},
  };
  for (const extent_case &c : cases) {
    SCOPED_TRACE(c.what);
    const std::string pdf = with_stream(c);
    const obj_list table = scan(pdf, true);
    // Checked before use because the entry is dereferenced below; a row whose object 9 the scan
    // misses ends the test here.
    const obj_entry *e = find_entry(table, 9);
    ASSERT_NE(e, nullptr);
    ASSERT_TRUE(e->has_stream);
    const auto *input = reinterpret_cast<const unsigned char *>(pdf.data());
    const stream_extent x = stream_data_extent(table, input, static_cast<std::int64_t>(pdf.size()), *e);
    ASSERT_NE(x.data, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(x.data), static_cast<std::size_t>(x.len)), c.data);
    // The extent points into the input buffer and is no copy, so pdf must outlive x. The data
    // starts at the same byte whether /Length was right or not; just the end differs.
    EXPECT_EQ(x.data, input + e->data_start);
    EXPECT_EQ(x.length_right, c.length_right);
    EXPECT_EQ(x.eol, c.eol);
  }
}

TEST(StreamExtent, LengthAsTheTextStatesIt) {
  // Object 5 wraps its number in a comment and spaces, which must not hide the 12. Object 6 holds
  // another reference instead of a number, and object 4 has /Length1, a different key that merely
  // starts with the same letters.
  const std::string pdf =
      "%PDF-1.4\n5 0 obj\n % a note\n 12 \nendobj\n6 0 obj\n12 0 R\nendobj\n"
      "1 0 obj\n<< /Length 5 0 R >>\nendobj\n2 0 obj\n<< /Length 6 0 R >>\nendobj\n"
      "3 0 obj\n<< /Length 7 >>\nendobj\n4 0 obj\n<< /Length1 7 >>\nendobj\ntrailer\n<< >>\n%%EOF\n";
  const obj_list table = scan(pdf, true);
  struct row {
    long num;
    // A value of -1 means no usable length, and a ref of 0 means that no reference was given. Row
    // 2 has -1 with ref 6: the reference is still reported when its target is not an integer.
    std::int64_t value, ref;
  } rows[] = {{1, 12, 5}, {2, -1, 6}, {3, 7, 0}, {4, -1, 0}};
  for (const row &r : rows) {
    const stream_length l = stream_length_of(table, *find_entry(table, r.num));
    EXPECT_EQ(l.value, r.value) << r.num;
    EXPECT_EQ(l.ref, r.ref) << r.num;
  }
}

// A /Length in a plain dictionary must not produce data: without a stream the pointer is null, the
// length 0, and the stated 4 does not count as right.
TEST(StreamExtent, NoStreamNoData) {
  const std::string pdf = "%PDF-1.4\n1 0 obj\n<< /Length 4 >>\nendobj\ntrailer\n<< >>\n%%EOF\n";
  const obj_list table = scan(pdf, true);
  const stream_extent x = stream_data_extent(table, reinterpret_cast<const unsigned char *>(pdf.data()),
                                             static_cast<std::int64_t>(pdf.size()), *find_entry(table, 1));
  EXPECT_EQ(x.data, nullptr);
  EXPECT_EQ(x.len, 0);
  EXPECT_FALSE(x.length_right);
}

}  // namespace
