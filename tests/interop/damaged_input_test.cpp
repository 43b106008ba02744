// Damaged and crafted input: a run either refuses the file with the message
// that says why, or writes a file that other readers show as they show the
// input (its pages, their sizes, text and fonts), never a silent wrong
// success. Each case is a small document built here with a real
// cross-reference table or stream, so that the readers read it without
// repairs, unless the case is about damaged cross-reference data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/error.h"
#include "optimize.h"
#include "quire.h"
#include "support/pdf_doc.h"
#include "support/readers.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

const std::string em_dash = "\xE2\x80\x94";

using doc = pdf_doc;

const std::string hello = "BT /F1 24 Tf 20 100 Td (Hello) Tj ET";
const std::string font = "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>";
const std::string resources = "/Resources << /Font << /F1 5 0 R >> >>";

// 'one_page()' - catalog 1, root 2, page 3 (300 x 200, with its own
// resources) with contents 4 and font 5; page_body replaces the page's text.
doc one_page(const std::string &page_body = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " +
                                              resources + " >>") {
  doc d;
  d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, page_body)
      .stream(4, "", hello)
      .obj(5, font);
  return d;
}

// What a case expects of the run.
struct expect {
  quire::error_kind refused = quire::error_kind::none;  // none: written
  std::string message;                 // the refusal's text, "%s" standing for the input path
  std::vector<std::string> boxes;      // written: each page's MediaBox as readers see it
  std::string text_on_first_page;      // written: poppler finds it on page 1 (when not empty)
  bool font_kept = false;              // written: poppler lists Helvetica
  std::string title;                   // written: pdfinfo's Title of output and input (when not empty)
  bool input_unreadable = false;       // written: the other readers cannot open the input at all
  quire::run_report report = {};       // written: what the run says it did (page_count aside)
};

struct damaged_case {
  const char *name;
  std::function<std::string()> bytes;
  expect want;
  quire::run_options options = {};
};

void PrintTo(const damaged_case &c, std::ostream *os) { *os << c.name; }

std::string with_path(std::string message, const std::string &path) {
  const std::size_t p = message.find("%s");
  if (p != std::string::npos) message.replace(p, 2, path);
  return message;
}

const std::string encrypted =
    "the encryption of '%s' cannot be read: its encryption dictionary's /O or /U is not a string of 32 bytes";
const std::string signed_refusal =
    "signed PDFs are not rewritten " + em_dash + " linearizing would invalidate their signatures: '%s'";

expect refused_encrypted() { return {quire::error_kind::unreadable_encryption, encrypted}; }

quire::run_options replacing() {
  quire::run_options o;
  o.replace_unreadable_pages = true;
  return o;
}

quire::run_options allowing_signed() {
  quire::run_options o;
  o.allow_signed = true;
  return o;
}

// A page tree of two pages, the second (6) listed by the root and missing
// or unreadable; the root's MediaBox, when given, is what it inherits.
doc second_page_unreadable(const std::string &root_box) {
  doc d;
  d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R 6 0 R] /Count 2 " + root_box + " >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>")
      .stream(4, "", hello)
      .obj(5, font);
  return d;
}

// A signature field 6 (a widget of page 3) whose value is the signature 7.
doc signed_form(const std::string &field_value) {
  doc d;
  d.obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [6 0 R] /SigFlags 3 >> >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Annots [6 0 R] " + resources +
                  " >>")
      .stream(4, "", hello)
      .obj(5, font)
      .obj(6, "<< /FT /Sig /T (Signature1) /Subtype /Widget /Rect [0 0 0 0] /P 3 0 R " + field_value + " >>")
      .obj(7, "<< /Type /Sig /Filter /Adobe.PPKLite /SubFilter /adbe.pkcs7.detached /ByteRange [0 10 20 30] "
              "/Contents <00> >>");
  return d;
}

const damaged_case cases[] = {
    // 1. Encryption, told by the trailers and cross-reference streams read as
    // dictionaries.
    {"trailer key /Encrypt written with an escape",
     [] { return one_page().obj(6, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>").table("/Root 1 0 R /Encr#79pt 6 0 R /ID [<00><00>]"); },
     refused_encrypted()},
    {"xref stream whose /Type /XRef is escaped",
     [] { return one_page().obj(6, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>").xref_stream(7, "/Root 1 0 R /Encrypt 6 0 R", "/X#52ef"); },
     refused_encrypted()},
    {"xref stream with /Encrypt after a long array",
     [] {
       std::string padding = "/Padding [";
       for (int i = 0; i < 1000; ++i) padding += "1 2 3 ";
       return one_page().obj(6, "<< /Filter /Standard /V 1 /R 2 /O <00> /U <00> /P -4 >>").xref_stream(7, "/Root 1 0 R " + padding + "] /Encrypt 6 0 R");
     },
     refused_encrypted()},
    {"a title that mentions /Encrypt just before an xref stream is no encryption",
     [] { return one_page().obj(6, "<< /Title (How /Encrypt keys work) >>").xref_stream(7, "/Root 1 0 R /Info 6 0 R"); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},

    // 2. Pages that readers show: without /Type, with escaped names, a kid
    // of a node that has no /Kids.
    {"page without /Type",
     [] { return one_page("<< /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>").table("/Root 1 0 R"); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},
    {"page whose /Type key is escaped",
     [] { return one_page("<< /Ty#70e /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>").table("/Root 1 0 R"); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},
    {"page whose /Page value is escaped",
     [] { return one_page("<< /Type /P#61ge /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>").table("/Root 1 0 R"); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},
    {"a /Pages-typed kid without /Kids is a page; an untyped node with /Kids a node",
     [] {
       doc d;
       d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
           .obj(2, "<< /Type /Pages /Kids [8 0 R 6 0 R] /Count 2 >>")
           .obj(3, "<< /Type /Page /Parent 8 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>")
           .stream(4, "", hello)
           .obj(5, font)
           .obj(6, "<< /Type /Pages /Parent 2 0 R /MediaBox [0 0 100 100] >>")
           .obj(8, "<< /Kids [3 0 R] /Count 1 /Parent 2 0 R >>");
       return d.table("/Root 1 0 R");
     },
     {.boxes = {"300x200", "100x100"}, .text_on_first_page = "Hello", .font_kept = true}},

    {"keys of the catalog, the tree and the page written with escapes",
     [] {
       doc d;
       d.obj(1, "<< /Type /Catalog /Pa#67es 2 0 R >>")
           .obj(2, "<< /Type /Pages /K#69ds [3 0 R] /Count 1 >>")
           .obj(3, "<< /Type /Page /P#61rent 2 0 R /M#65diaBox [0 0 300 200] /Contents 4 0 R /Re#73ources << /Font << /F1 5 0 R >> >> >>")
           .stream(4, "", hello)
           .obj(5, font);
       return d.table("/Root 1 0 R");
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},

    // 3. A catalog without endobj before a stream object: the stream is not
    // the catalog's.
    {"catalog without endobj, followed by a metadata stream",
     [] {
       doc d;
       d.obj(1, "<< /Type /Catalog /Pages 2 0 R /Metadata 6 0 R >>", false)
           .stream(6, "/Type /Metadata /Subtype /XML", "<x:xmpmeta xmlns:x='adobe:ns:meta/'/>")
           .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
           .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>")
           .stream(4, "", hello)
           .obj(5, font);
       return d.table("/Root 1 0 R");
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},

    // 4. The definitions the cross-reference data names, where it is there;
    // the scan's where it is missing, cut or wrong.
    {"a later copy of the contents that the table does not name",
     [] {
       doc d = one_page().obj(6, "<< /Title (kept) >>");
       d.section("/Root 1 0 R /Info 6 0 R");
       return d.stream(4, "", "BT /F1 24 Tf 20 100 Td (Other) Tj ET").bytes;
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true, .title = "kept"}},
    {"an update appended after the last section, without a table of its own",
     [] {
       doc d = one_page().obj(6, "<< /Title (kept) >>");
       d.section("/Root 1 0 R /Info 6 0 R");
       d.stream(4, "", "BT /F1 24 Tf 20 100 Td (Other) Tj ET").obj(6, "<< /Title (lost) >>");
       return d.raw("trailer\n<< /Root 1 0 R /Info 6 0 R >>\n").bytes;
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true, .title = "kept"}},
    {"a missing table",
     [] { return one_page().raw("trailer\n<< /Root 1 0 R >>\n%%EOF\n").bytes; },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true,
      .report = {.xref = quire::xref_repair::missing, .scanned_objects = 5}}},
    {"a table cut short with the end of the file (the readers give up; quire recovers it)",
     [] { return one_page().table("/Root 1 0 R", {.cut = 70}); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true, .input_unreadable = true,
      .report = {.xref = quire::xref_repair::missing, .scanned_objects = 5, .cut_short = true}}},
    {"a table that breaks off before its trailer",
     [] {
       std::string s = one_page().table("/Root 1 0 R");
       s.replace(s.find("xref\n0 6\n"), 9, "xref\n0 9\n");
       return s;
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true,
      .report = {.xref = quire::xref_repair::broken}}},
    {"a wrong table",
     [] { return one_page().table("/Root 1 0 R", {.shift = 5}); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true,
      .report = {.xref = quire::xref_repair::broken, .scanned_objects = 5}}},

    // Damage found by the mutation test (tests/hostile): bytes glued to an
    // object's keyword make it no header, for every reader; the page shows
    // nothing, and its /Contents names no object.
    {"bytes glued to the contents stream's obj keyword",
     [] {
       doc d = one_page();
       const std::string head = "4 0 obj\n";
       d.bytes.replace(d.at[4], head.size(), "4 0 obj\xBA\xA4\n");
       d.at[5] += 2;
       return d.table("/Root 1 0 R");
     },
     {.boxes = {"300x200"}, .report = {.xref = quire::xref_repair::broken}}},

    // 5. What a page inherits comes from the node that lists it, whatever
    // its /Parent says.
    {"/Parent names the page itself",
     [] {
       doc d;
       d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
           .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] " + resources + " >>")
           .obj(3, "<< /Type /Page /Parent 3 0 R /Contents 4 0 R >>")
           .stream(4, "", hello)
           .obj(5, font);
       return d.table("/Root 1 0 R");
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},
    {"/Parent names another node",
     [] {
       doc d;
       d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
           .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /MediaBox [0 0 300 200] " + resources + " >>")
           .obj(3, "<< /Type /Page /Parent 6 0 R /Contents 4 0 R >>")
           .stream(4, "", hello)
           .obj(5, font)
           .obj(6, "<< /Type /Pages /Kids [] /Count 0 /MediaBox [0 0 612 792] /Resources << >> >>");
       return d.table("/Root 1 0 R");
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},

    // 6. Pages that cannot be read: refused, or replaced by empty pages when
    // asked.
    {"a kid that is missing is refused",
     [] { return second_page_unreadable("").table("/Root 1 0 R"); },
     {quire::error_kind::unreadable_pages, "1 of 2 pages cannot be read in '%s'"}},
    {"a kid that is missing, replaced: the inherited MediaBox",
     [] { return second_page_unreadable("/MediaBox [0 0 400 250]").table("/Root 1 0 R"); },
     {.boxes = {"300x200", "400x250"}, .text_on_first_page = "Hello", .font_kept = true, .report = {.replaced_pages = 1, .replaced_page_numbers = {2}}},
     replacing()},
    {"a kid that is a stream, replaced: US Letter",
     [] { return second_page_unreadable("").stream(6, "", "xx").table("/Root 1 0 R"); },
     {.boxes = {"300x200", "612x792"}, .text_on_first_page = "Hello", .font_kept = true, .report = {.replaced_pages = 1, .replaced_page_numbers = {2}}},
     replacing()},
    {"a kid in an object stream whose index points past its data is refused",
     [] {
       doc d = second_page_unreadable("");
       d.stream(7, "/Type /ObjStm /N 1 /First 5", "6 50 (x)");
       d.in_stream[6] = {7, 0};
       return d.xref_stream(8, "/Root 1 0 R");
     },
     {quire::error_kind::unreadable_pages, "1 of 2 pages cannot be read in '%s'"}},

    // 7. An object stream whose /N is one too small: the last member listed
    // holds its own object only.
    {"object stream with /N one too small",
     [] {
       doc d;
       d.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
           .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R " + resources + " >>")
           .stream(4, "", hello)
           .objstm(7, {{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {5, font}, {6, "<< /Unlisted true >>"}}, 2);
       return d.xref_stream(8, "/Root 1 0 R");
     },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},

    // 8. Signed documents: refused, or written when allowed.
    {"a signature field with a value is refused",
     [] { return signed_form("/V 7 0 R").table("/Root 1 0 R"); },
     {quire::error_kind::signed_input, signed_refusal}},
    {"a catalog with /Perms is refused",
     [] {
       return one_page().obj(1, "<< /Type /Catalog /Pages 2 0 R /Perms << /DocMDP 6 0 R >> >>")
           .obj(6, "<< /Type /Sig /Contents <00> /ByteRange [0 1 2 3] >>").table("/Root 1 0 R");
     },
     {quire::error_kind::signed_input, signed_refusal}},
    {"a signed document written when allowed",
     [] { return signed_form("/V 7 0 R").table("/Root 1 0 R"); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true, .report = {0, 0, true}},
     allowing_signed()},
    {"a signature field without a value is no signature",
     [] { return signed_form("").table("/Root 1 0 R"); },
     {.boxes = {"300x200"}, .text_on_first_page = "Hello", .font_kept = true}},
};

class DamagedInput : public ::testing::TestWithParam<damaged_case> {};

TEST_P(DamagedInput, RefusedOrShownAsReadersShowTheInput) {
  const damaged_case &c = GetParam();
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, c.bytes());

  quire::run_report report;
  const bool ok = quire::optimize_file(in.c_str(), out.c_str(), c.options, &report);
  if (c.want.refused != quire::error_kind::none) {
    EXPECT_FALSE(ok);
    EXPECT_EQ(quire::last_error_kind(), c.want.refused);
    EXPECT_EQ(std::string(quire_last_error()), with_path(c.want.message, in));
    EXPECT_FALSE(fs::exists(out));
    return;
  }
  ASSERT_TRUE(ok) << quire_last_error();
  EXPECT_EQ(report.replaced_pages, c.want.report.replaced_pages);
  EXPECT_EQ(report.signatures_invalidated, c.want.report.signatures_invalidated);
  EXPECT_EQ(report.replaced_page_numbers, c.want.report.replaced_page_numbers);
  // What was repaired, for the command's note.
  EXPECT_EQ(report.xref, c.want.report.xref);
  EXPECT_EQ(report.scanned_objects, c.want.report.scanned_objects);
  EXPECT_EQ(report.cut_short, c.want.report.cut_short);
  EXPECT_EQ(report.page_count, static_cast<std::int32_t>(c.want.boxes.size()));
  EXPECT_EQ(quire_check(out.c_str()), 1) << quire_last_error();

  if (!tool_available("qpdf") || !tool_available("pdfinfo") || !tool_available("pdftoppm"))
    GTEST_SKIP() << "qpdf or poppler-utils is not installed";

  // The output as readers see it: the pages and their sizes.
  EXPECT_EQ(qpdf_page_count(out), static_cast<int>(c.want.boxes.size()));
  EXPECT_EQ(pdfinfo_boxes(out), c.want.boxes);
  if (c.want.report.replaced_pages == 0 && !c.want.input_unreadable) {
    // Nothing replaced: the readers see the input so too.
    EXPECT_EQ(qpdf_page_count(in), static_cast<int>(c.want.boxes.size()));
    EXPECT_EQ(pdfinfo_boxes(in), c.want.boxes);
  }
  if (!c.want.text_on_first_page.empty())
    EXPECT_NE(pdftotext_page(out, 1).find(c.want.text_on_first_page), std::string::npos);
  if (c.want.font_kept) EXPECT_NE(pdffonts_list(out).find("Helvetica"), std::string::npos);
  if (!c.want.title.empty()) {
    EXPECT_EQ(pdfinfo_field(out, "Title"), c.want.title);
    EXPECT_EQ(pdfinfo_field(in, "Title"), c.want.title);
  }
  if (!c.want.text_on_first_page.empty() && c.want.report.replaced_pages == 0 && !c.want.input_unreadable)
    EXPECT_NE(pdftotext_page(in, 1).find(c.want.text_on_first_page), std::string::npos) << "the input shows otherwise";

  // It opens in both: qpdf finds no problem the input does not have, and
  // poppler draws every page.
  const qpdf_report in_check = qpdf_check(in), out_check = qpdf_check(out);
  EXPECT_NE(out_check.status, 2) << "qpdf --check finds errors";
  for (const std::string &p : out_check.problems)
    EXPECT_TRUE(in_check.has(p) || c.want.report.replaced_pages > 0 || c.want.input_unreadable)
        << "qpdf --check of the output only: " << p;
  if (c.want.input_unreadable) EXPECT_EQ(out_check.status, 0) << "a recovered file is clean";
  EXPECT_TRUE(poppler_draws_every_page(out, dir.file("page")));
}

// Each case is named by its words: "a wrong table" is a_wrong_table.
std::string case_name(const ::testing::TestParamInfo<damaged_case> &i) {
  std::string name;
  for (const char *p = i.param.name; *p; ++p) {
    const bool word = std::isalnum(static_cast<unsigned char>(*p)) != 0;
    if (word) name += *p;
    else if (!name.empty() && name.back() != '_') name += '_';
  }
  while (!name.empty() && name.back() == '_') name.pop_back();
  return name;
}

INSTANTIATE_TEST_SUITE_P(Cases, DamagedInput, ::testing::ValuesIn(cases), case_name);

}  // namespace
