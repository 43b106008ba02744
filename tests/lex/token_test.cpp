// Name tokens: where a name ends, its bytes with the # escapes decoded and
// compared so; keyword tokens; digit runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "lex/digits.h"
#include "lex/name_token.h"
#include "lex/token.h"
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
    if (r.decoded.find('\0') == std::string::npos)
      EXPECT_TRUE(name_is(bytes(r.text), 1, end, r.decoded.c_str())) << r.text;
  }
}

TEST(NameToken, ComparedDecoded) {
  struct row {
    std::string text;  // a name after its "/"
    const char *name;
    bool is;
  } rows[] = {
      {"Type", "Type", true},  {"Typ#65", "Type", true}, {"Type", "Typ#65", false},
      {"Typ", "Type", false},  {"Types", "Type", false}, {"", "", true},
      {"#54ype", "Type", true}, {"Typ#6", "Type", false},
  };
  for (const row &r : rows)
    EXPECT_EQ(name_is(bytes(r.text), 0, len(r.text), r.name), r.is) << r.text << " " << r.name;
}

TEST(Token, KeywordStandsAsAToken) {
  struct row {
    std::string text;
    std::int64_t at;
    bool is;
  } rows[] = {
      {"obj", 0, true},     {"obj<<", 0, true},  {"obj\n", 0, true}, {"obj/", 0, true},
      {"objx", 0, false},   {"obj_", 0, false},  {"obj.", 0, false},  {"ob", 0, false},
      {"12 0 obj", 5, true}, {"xobj", 1, true},  // nothing before is looked at
      {"obj", -1, false},   {"obj", 1, false},
  };
  for (const row &r : rows)
    EXPECT_EQ(token_is_at(bytes(r.text), len(r.text), r.at, "obj"), r.is) << r.text << " " << r.at;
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
    // read_digits: the same number, or -1 (value untouched) when there is
    // none or it does not fit.
    std::int64_t v = 77;
    const bool number = end > 0 && r.value >= 0;
    EXPECT_EQ(read_digits(bytes(r.text), len(r.text), 0, &v), number ? end : -1) << r.text;
    EXPECT_EQ(v, number ? r.value : 77) << r.text;
  }
}
