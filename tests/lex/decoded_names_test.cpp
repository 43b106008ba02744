// Names compared decoded: the escapes of a text's names decoded, and only
// of its names (not inside strings or comments).
#include <gtest/gtest.h>

#include <string>

#include "lex/decoded_names.h"
#include "lex/dict_text.h"
#include "text_bytes.h"

using namespace quire;
using quire_test::bytes;
using quire_test::len;
using namespace std::string_literals;

TEST(DecodedNames, EscapesOfNamesOnly) {
  struct row {
    std::string text;
    std::string decoded;  // decode_names: escapes of regular characters
    std::string spelled;  // spell_out_names: escapes of letters and digits
  } rows[] = {
      {"<< /Ty#70e /P#61ge >>", "<< /Type /Page >>", "<< /Type /Page >>"},
      {"/#54#59#50#45", "/TYPE", "/TYPE"},
      {"/A#2DB /C#7e", "/A-B /C~", "/A#2DB /C#7e"},           // punctuation: decoded for comparing only
      {"/A#20B /C#2F /D#28 /E#00", "/A#20B /C#2F /D#28 /E#00", "/A#20B /C#2F /D#28 /E#00"},  // white-space, delimiters stay
      {"/F#C3#A9", "/F\xC3\xA9", "/F#C3#A9"},                  // bytes above 0x7F
      {"(/Ty#70e) <2370> % /Ty#70e\n/Ty#70e", "(/Ty#70e) <2370> % /Ty#70e\n/Type", "(/Ty#70e) <2370> % /Ty#70e\n/Type"},
      {"(a (nested /N#61) b) /N#61", "(a (nested /N#61) b) /Na", "(a (nested /N#61) b) /Na"},
      {"/A#7 /B#", "/A#7 /B#", "/A#7 /B#"},                     // incomplete escapes stay
      {"(open /N#61", "(open /N#61", "(open /N#61"},           // a string open to the end
      {"1 0 R #41", "1 0 R #41", "1 0 R #41"},                  // a "#" outside a name
  };
  for (const row &r : rows) {
    EXPECT_EQ(decode_names(bytes(r.text), len(r.text)), r.decoded) << r.text;
    EXPECT_EQ(spell_out_names(bytes(r.text), len(r.text)), r.spelled) << r.text;
  }
}

TEST(DecodedNames, TypesAreReadDecoded) {
  struct row {
    std::string text;
    int type;
  } rows[] = {
      {"<< /Ty#70e /Page >>", dict_page},
      {"<< /Type /P#61ges >>", dict_pages},
      {"<< /T#79pe /Catalo#67 >>", dict_catalog},
      {"<< /Type#20 /Page >>", dict_other},   // another key: "Type "
      {"<< /Title (/Ty#70e /Page) >>", dict_other},
  };
  for (const row &r : rows) EXPECT_EQ(check_dict_type(bytes(r.text), len(r.text)), r.type) << r.text;
  const std::string xref = "<< /Type /X#52ef /Size 3 >>";
  EXPECT_EQ(has_type(bytes(xref), len(xref), "XRef"), 1);
}
