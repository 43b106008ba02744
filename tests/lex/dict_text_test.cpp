#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "lex/dict_text.h"
#include "text_bytes.h"

using namespace quire;

using quire_test::bytes;
using quire_test::len;

TEST(ExtractDictText, RangeCopies) {
  std::string text = "<<>>";
  std::int64_t n = 99;
  auto t = extract_dict_text(bytes(text), 0, 3, &n);
  ASSERT_TRUE(t);
  EXPECT_EQ(n, 3);
  EXPECT_STREQ(t.get(), "<<>");

  n = 99;
  EXPECT_FALSE(extract_dict_text(bytes(text), 2, 2, &n));
  EXPECT_EQ(n, 0);
  n = 99;
  EXPECT_FALSE(extract_dict_text(bytes(text), 3, 1, &n));
  EXPECT_EQ(n, 0);
  n = 99;
  EXPECT_FALSE(extract_dict_text(bytes(text), -1, 2, &n));
  EXPECT_EQ(n, 0);

  // Bytes are copied as they are, NUL included, with a NUL after them.
  std::string nul("a\0b", 3);
  auto u = extract_dict_text(bytes(nul), 0, 3, &n);
  ASSERT_TRUE(u);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(std::memcmp(u.get(), "a\0b\0", 4), 0);
}

TEST(ExtractDictAt, BalancedPairsOnly) {
  struct at_case {
    std::string text;
    std::int64_t pos;
    const char *want;  // null: no dictionary
  };
  const std::vector<at_case> cases = {
      {"<< /A << /B 1 >> >>trailer", 0, "<< /A << /B 1 >> >>"},
      {"x<</R 2>>", 1, "<</R 2>>"},
      {"<< /A (>>) /B 1 >>", 0, "<< /A (>>"},    // strings are not recognised
      {"<< /A <41>> /B 1 >>", 0, "<< /A <41>>"},  // hex ">" pairs with the next
      {"<< /A <41> >>", 0, "<< /A <41> >>"},
      {"<<>>", 0, "<<>>"},
      {"< /A 1 >>", 0, nullptr},                 // single "<"
      {"<< /A 1", 0, nullptr},                   // closing pair missing
      {"<< /A <<", 0, nullptr},
      {"<< /A 1 >", 0, nullptr},                 // lone ">" in the last byte
      {"<< /A 1 <", 0, nullptr},                 // lone "<" in the last byte
      {"<<", 1, nullptr},
      {"<<>>", 4, nullptr},
      {"<<>>", -1, nullptr},
  };
  for (const auto &c : cases) {
    auto t = extract_dict_at(bytes(c.text), len(c.text), c.pos);
    if (c.want) {
      ASSERT_TRUE(t) << c.text;
      EXPECT_EQ(std::string(t.bytes.get(), static_cast<std::size_t>(t.len)), c.want);
    } else {
      EXPECT_FALSE(t) << c.text;
    }
  }
}

TEST(HasType, TopLevelNameValue) {
  struct type_case {
    std::string text;
    const char *type;
    int want;
  };
  const std::vector<type_case> cases = {
      {"<</Type/XRef/Size 5>>", "XRef", 1},
      {"<< /Type\r\n\t/XRef >>", "XRef", 1},
      {"<< /Type (XRef) >>", "XRef", 0},             // a string, not a name
      {"<< /A << /Type /XRef >> >>", "XRef", 0},     // nested only
      {"<< /Type /XRefStm >>", "XRef", 0},           // a letter makes a longer name
      {"<< /Type /XRef_1 >>", "XRef", 1},            // an underscore does not
      {"<< /Type /ObjStm /N 2 >>", "ObjStm", 1},
      {"<< /Type /ObjStm /N 2 >>", "XRef", 0},
      {"<< /Type /Foo /A << /Type /XRef >> >>", "XRef", 1},  // later passes from depth 0
      {"<< /Type /XRef", "XRef", 1},                 // ends at the text's end
      {"<< /Type /XRe", "XRef", 0},
      {"<< /Type", "XRef", 0},
      {"<< /Type \v/XRef >>", "XRef", 0},            // VT is not PDF white-space
      {"<< /Type /Foo /Next /XRef >>", "XRef", 0},   // spelled, but no /Type's value
      {"<< /Types /XRef >>", "XRef", 0},
      {"<< /TypeType /Type/XRef >>", "XRef", 1},
  };
  for (const auto &c : cases) EXPECT_EQ(has_type(bytes(c.text), len(c.text), c.type), c.want) << c.text;
  // NUL is PDF white-space.
  std::string nul("<< /Type\0/XRef >>", 17);
  EXPECT_EQ(has_type(bytes(nul), len(nul), "XRef"), 1);
}

TEST(CheckDictType, Kinds) {
  struct kind_case {
    std::string text;
    int want;
  };
  const std::vector<kind_case> cases = {
      {"<< /Type /Catalog /Pages 2 0 R >>", dict_catalog},
      {"<< /Type /Pages /Kids [] >>", dict_pages},
      {"<< /Type /Page /Parent 2 0 R >>", dict_page},
      {"<< /Type /Pagesx >>", dict_other},
      {"<< /Type /Annot >>", dict_other},
      {"<< /Type /Page_1 >>", dict_page},
      {"<< /Type /Foo /Kid << /Type /Page >> >>", dict_page},  // second pass from depth 0
      {"<< /Kid << /Type /Page >> >>", dict_other},
      {"<< /Type /Page", dict_page},                             // ends after /Page
      {"<< /Type /Pages", dict_pages},
      {"<< /Type /Catalo", dict_other},
      {"<< /Type /", dict_other},
      {"<< /Subtype /Page >>", dict_other},
      {"<< /Type/Catalog>>", dict_catalog},
      {"<< /PTEX.PageNumber 1 /Type /XObject >>", dict_other},  // "Page" in other names
      {"<< /Type /XObject /Name /Page >>", dict_other},
      {"<< /Types /Page >>", dict_other},
      {"<< /TypeType 1 /Type /Pages >>", dict_pages},
      {"<< /PageLabels 3 0 R /Type /Catalog >>", dict_catalog},
      {"", dict_other},
  };
  for (const auto &c : cases) EXPECT_EQ(check_dict_type(bytes(c.text), len(c.text)), c.want) << c.text;
}
