#include <gtest/gtest.h>

#include <string>

#include "core/error.h"
#include "quire.h"

using namespace quire;

TEST(ErrorText, EmptyAtLoadNeverNullSameAddress) {
  const char *a = quire_last_error();
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "");
  EXPECT_EQ(a, quire_last_error());
}

TEST(ErrorText, InitAndCleanupClear) {
  EXPECT_EQ(quire_init(), 1);
  EXPECT_EQ(quire_init(), 1);
  set_error("cannot stat '%s'", "x.pdf");
  EXPECT_STREQ(quire_last_error(), "cannot stat 'x.pdf'");
  EXPECT_EQ(quire_init(), 1);
  EXPECT_STREQ(quire_last_error(), "");
  set_error("something");
  quire_cleanup();
  EXPECT_STREQ(quire_last_error(), "");
}

TEST(ErrorText, DoubledPercentAndReplacement) {
  set_error("a long first message %d", 12345);
  set_error("file does not start with %%PDF-");
  EXPECT_STREQ(quire_last_error(), "file does not start with %PDF-");
}

TEST(ErrorText, CutAfter1023Bytes) {
  std::string path(3000, 'p');
  set_error("cannot open '%s'", path.c_str());
  std::string msg = quire_last_error();
  EXPECT_EQ(msg.size(), 1023u);
  EXPECT_EQ(msg.substr(0, 14), "cannot open 'p");
  quire_cleanup();
}
