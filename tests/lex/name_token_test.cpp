// Name tokens: where a name ends, and its bytes with the # escapes decoded.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lex/digits.h"
#include "lex/name_token.h"
#include "text_bytes.h"

using namespace quire;
using quire_test::bytes;
using quire_test::len;
using namespace std::string_literals;

TEST(NameToken, EndAndDecoded) {
  struct row {
    std::string text;
    std::int64_t end;     // of the name whose "/" is at 0
    std::string decoded;  // its bytes after the "/"
  } rows[] = {
      {"/Type /Page", 5, "Type"},
      {"/Typ#65", 7, "Type"},           // the same name as /Type
      {"/A#20B#2f", 9, "A B/"},         // either case of hex digit
      {"/#41#42#43", 10, "ABC"},
      {"/A#2", 4, "A#2"},               // "#" without two hex digits stays
      {"/A#zz", 5, "A#zz"},
      {"/A##41", 6, "A#A"},
      {"/A#00B", 6, "A\0B"s},           // a decoded byte may be any, NUL included
      {"/", 1, ""},                     // the empty name
      {"/A[1]", 2, "A"},                // delimiters end a name
      {"/A/B", 2, "A"},
      {"/A%c", 2, "A"},
      {"/A\0B"s, 2, "A"},               // so does white-space
      {"/A\x80\xff B", 4, "A\x80\xff"}, // bytes above 0x7F are regular
  };
  for (const row &r : rows) {
    const std::int64_t end = name_end(bytes(r.text), len(r.text), 0);
    EXPECT_EQ(end, r.end) << r.text;
    EXPECT_EQ(decode_name(bytes(r.text), 1, end), r.decoded) << r.text;
  }
}

TEST(Digits, ValuesUpToTheSigned64BitRange) {
  struct row {
    std::string text;
    std::int64_t end, value;
  } rows[] = {
      {"0", 1, 0},
      {"0042 ", 4, 42},
      {"123456789012345678", 18, 123456789012345678},    // eighteen digits
      {"1234567890123456789", 19, 1234567890123456789},  // nineteen
      {"9223372036854775807", 19, INT64_MAX},
      {"9223372036854775808", 19, -1},                   // one beyond the range
      {"10000000000000000000", 20, -1},
      {"000000000000000000000000000000001", 33, 1},      // leading zeros are no overflow
      {"x", 0, 0},                                       // no digits: value 0
  };
  for (const row &r : rows) {
    const std::int64_t end = digits_end(bytes(r.text), len(r.text), 0);
    EXPECT_EQ(end, r.end) << r.text;
    EXPECT_EQ(digits_value(bytes(r.text), 0, end), r.value) << r.text;
  }
}
