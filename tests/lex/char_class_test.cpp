#include <gtest/gtest.h>

#include <cctype>

#include "lex/char_class.h"

using namespace quire;

// The fixed sets, byte by byte: every one of the 256 bytes is checked.
TEST(CharClass, EveryByteAgainstItsSet) {
  for (int b = 0; b < 256; ++b) {
    auto c = static_cast<unsigned char>(b);
    bool pdf_ws = b == 0 || b == 9 || b == 10 || b == 12 || b == 13 || b == 32;
    bool std_ws = b == 9 || b == 10 || b == 11 || b == 12 || b == 13 || b == 32;
    bool digit = b >= '0' && b <= '9';
    bool word = digit || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
    bool cont = word || b == '+' || b == '-' || b == '_';
    EXPECT_EQ(is_pdf_ws(c), pdf_ws) << b;
    EXPECT_EQ(is_std_ws(c), std_ws) << b;
    EXPECT_EQ(is_digit(c), digit) << b;
    EXPECT_EQ(is_word_char(c), word) << b;
    EXPECT_EQ(continues_name(c), cont) << b;
  }
}

// Outside 0x80..0xFF the standard classes agree with the C library's.
TEST(CharClass, AgreesWithCLocale) {
  for (int b = 0; b < 128; ++b) {
    auto c = static_cast<unsigned char>(b);
    EXPECT_EQ(is_std_ws(c), std::isspace(b) != 0) << b;
    EXPECT_EQ(is_word_char(c), std::isalnum(b) != 0) << b;
    EXPECT_EQ(is_digit(c), std::isdigit(b) != 0) << b;
  }
  // The two white-space classes differ in exactly NUL and VT.
  int differ = 0;
  for (int b = 0; b < 256; ++b)
    differ += is_pdf_ws(static_cast<unsigned char>(b)) != is_std_ws(static_cast<unsigned char>(b));
  EXPECT_EQ(differ, 2);
  EXPECT_TRUE(is_pdf_ws(0x00) && !is_std_ws(0x00));
  EXPECT_TRUE(is_std_ws(0x0B) && !is_pdf_ws(0x0B));
}
