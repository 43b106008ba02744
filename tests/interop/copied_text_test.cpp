// Texts that travel from the input into the output keep every byte: a
// literal string may hold any byte, NUL included, and a copy that stopped at
// a NUL would cut an object short while the run still succeeded (an
// inherited /Resources dictionary lost the fonts that stood after its NUL).
// Each row puts a NUL inside a string of one kind of copied text and looks
// for that text, byte for byte, in the output.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;
using namespace std::string_literals;

namespace {

// The parts of the one-page document that a row fills in.
struct doc_parts {
  std::string catalog;   // more catalog entries
  std::string parent;    // more entries of the page tree root
  std::string page;      // more entries of the page
  std::string contents;  // more entries of the content stream's dictionary
  std::string trailer;   // more trailer entries
  std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
  std::string extra;     // more objects, written as they stand
};

// Catalog 1, page tree root 2, page 3, its content stream 4, the font 5 and
// the information dictionary 6.
std::string document(const doc_parts &p) {
  std::string s = "%PDF-1.4\n";
  auto obj = [&s](int n, const std::string &body) {
    s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  const std::string data = "BT /F1 24 Tf 30 150 Td (nul) Tj ET";
  obj(1, "<< /Type /Catalog /Pages 2 0 R " + p.catalog + " >>");
  obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 " + p.parent + " >>");
  obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R " + p.page + " >>");
  obj(4, "<< /Length " + std::to_string(data.size()) + " " + p.contents + " >>\nstream\n" + data +
             "\nendstream");
  obj(5, p.font);
  obj(6, "<< /Title (t\0i) /Producer (hand) >>"s);
  s += p.extra;
  s += "trailer\n<< /Size 10 /Root 1 0 R " + p.trailer + " >>\nstartxref\n0\n%%EOF\n";
  return s;
}

// 'object_number()' - the number of the output object whose text holds
// marker, as written in its header line; "" when there is none.
std::string object_number(const std::string &file, const std::string &marker) {
  const std::size_t at = file.find(marker);
  if (at == std::string::npos) return "";
  const std::size_t head = file.rfind(" 0 obj\n", at);
  if (head == std::string::npos) return "";
  std::size_t from = head;
  while (from > 0 && file[from - 1] >= '0' && file[from - 1] <= '9') --from;
  return file.substr(from, head - from);
}

// 'expand()' - want with "@font" replaced by the font's output number and
// "@info" by the information dictionary's.
std::string expand(std::string want, const std::string &file) {
  const std::pair<std::string, std::string> marks[] = {
      {"@font", object_number(file, "/BaseFont /Helvetica")},
      {"@info", object_number(file, "/Producer (hand)")}};
  for (const auto &[mark, number] : marks)
    for (std::size_t at; (at = want.find(mark)) != std::string::npos;)
      want.replace(at, mark.size(), number);
  return want;
}

std::size_t count_of(const std::string &file, const std::string &text) {
  std::size_t n = 0;
  for (std::size_t at = file.find(text); at != std::string::npos; at = file.find(text, at + 1)) ++n;
  return n;
}

const std::string own_font = "/Resources << /Font << /F1 5 0 R >> >>";

// An object stream 8 holding object 9, a font, unfiltered.
std::string object_stream(const std::string &member) {
  const std::string data = "9 0 " + member;
  return "8 0 obj\n<< /Type /ObjStm /N 1 /First 4 /Length " + std::to_string(data.size()) +
         " >>\nstream\n" + data + "\nendstream\nendobj\n";
}

}  // namespace

TEST(CopiedText, NulInsideStringsSurvives) {
  struct row {
    const char *what;
    doc_parts parts;
    std::string want;   // in the output, "@font" and "@info" standing for numbers
    std::size_t times;  // how often
  } rows[] = {
      {"inherited /Resources",
       {.parent = "/Resources << /X (a\0b) /Font << /F1 5 0 R >> >>"s},
       "/Resources << /X (a\0b) /Font << /F1 @font 0 R >> >>"s, 1},
      {"other inherited attribute",
       {.parent = "/MediaBox [0 0 612 792 (m\0b)]"s, .page = own_font},
       "/MediaBox [0 0 612 792 (m\0b)]"s, 1},
      {"page text that inherits",
       {.parent = own_font, .page = "/PZ (p\0q)"s},
       "/PZ (p\0q)  /Resources << /Font << /F1 @font 0 R >> >> >>"s, 1},
      {"page text",
       {.page = own_font + " /Annots [<< /Subtype /Text /Rect [0 0 9 9] /Contents (p\0q) >>]"s},
       "/Contents (p\0q) >>]"s, 1},
      {"catalog entry",
       {.catalog = "/Lang (e\0n) /PageLabels << /Nums [0 << /P (\0) >>] >>"s, .page = own_font},
       "/Lang (e\0n) /PageLabels << /Nums [0 << /P (\0) >>] >> >>"s, 1},
      {"trailer /Info", {.page = own_font, .trailer = "/Info 6 0 R"},
       "@info 0 obj\n<< /Title (t\0i) /Producer (hand) >>"s, 1},
      {"trailer /Info", {.page = own_font, .trailer = "/Info 6 0 R"}, " /Info @info 0 R ", 2},
      {"trailer /ID", {.page = own_font, .trailer = "/ID [(i\0d)<00ff>]"s},
       "/ID [(i\0d)<00ff>]"s, 2},
      {"stream dictionary", {.page = own_font, .contents = "/X (s\0t)"s}, "/X (s\0t) >>"s, 1},
      {"object stream member",
       {.page = "/Resources << /Font << /F1 9 0 R >> >>",
        .font = "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>",
        .extra = object_stream(
            "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /X (o\0s) >>"s)},
       "/BaseFont /Helvetica /X (o\0s) >>"s, 1},
  };

  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    const std::string pdf = document(r.parts);
    write_file(in, pdf);
    ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
    const std::string file = read_file(out);
    EXPECT_EQ(quire_check(out.c_str()), 1) << quire_last_error();
    const std::string want = expand(r.want, file);
    EXPECT_EQ(count_of(file, want), r.times) << "want: " << want;
  }
}
