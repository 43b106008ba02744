#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze/last_key.h"
#include "core/error.h"
#include "layout_fixture.h"
#include "support/test_support.h"
#include "write/file_layout.h"
#include "write/hint_stream.h"
#include "write/trailer_entries.h"
#include "write/write_output.h"

using namespace quire;
using layout_test::fixture;

namespace {

// The identifier derived from the fixtures' input, "%PDF-1.4\n".
const std::string fixed_id =
    "/ID [<e12eb5a3b3a82e181f41faad4c911e6c><e12eb5a3b3a82e181f41faad4c911e6c>]";

std::string entry(std::int64_t off) {
  char e[21];
  std::snprintf(e, sizeof e, "%010lld 00000 n \n", static_cast<long long>(off));
  return e;
}

std::string str(const byte_buf &b) { return std::string(b.view()); }

std::string dict_text(const fixture &f) {
  return std::string(f.plan.entries[0].rec.text_view());
}

// Plans, builds the hint stream and finishes the layout of a fixture.
file_layout lay_out(fixture &f) {
  file_layout lay;
  plan_layout(f.run, f.plan, lay);
  EXPECT_TRUE(build_hint_stream(f.run, f.plan, lay.h0));
  EXPECT_TRUE(finish_layout(f.run, f.plan, lay));
  return lay;
}

std::int64_t hint_len(const fixture &f) {
  return static_cast<std::int64_t>(f.plan.entries[f.plan.hint_at].rec.text_len);
}

// Writes the laid-out file and returns its bytes.
std::string write_and_read(const fixture &f, const file_layout &lay, const quire_test::temp_dir &dir) {
  std::string path = dir.file("out.pdf");
  EXPECT_TRUE(write_output(path.c_str(), f.plan, lay)) << g_err;
  return quire_test::read_file(path);
}

// qpdf, as a black box: no errors, and linearization without warnings.
void expect_peer_accepts(const std::string &path) {
  if (!quire_test::tool_available("qpdf")) return;
  auto check = quire_test::run_command("qpdf --check " + quire_test::shell_quote(path), true);
  EXPECT_EQ(check.status, 0) << check.out;
  auto lin = quire_test::run_command(
      "qpdf --check-linearization " + quire_test::shell_quote(path), true);
  EXPECT_EQ(lin.status, 0) << lin.out;
  EXPECT_NE(lin.out.find("no linearization errors"), std::string::npos) << lin.out;
  EXPECT_EQ(lin.out.find("WARNING"), std::string::npos) << lin.out;
}

}  // namespace

TEST(FileLayout, OnePageWorkedExample) {
  fixture f = layout_test::one_page();
  file_layout lay = lay_out(f);
  // The compressor turns the 64 bytes of hint data into 51: 59 + 51 + 18.
  ASSERT_EQ(hint_len(f), 128);

  EXPECT_EQ(lay.e0, 544);
  EXPECT_EQ(lay.h0, 593);
  EXPECT_EQ(lay.e, 1076);
  EXPECT_EQ(lay.x, 1135);
  EXPECT_EQ(lay.t, 1143);
  EXPECT_EQ(lay.l, 1313);
  EXPECT_EQ(lay.obj_offset, (std::vector<std::int64_t>{0, 1076, 15, 544, 593, 721, 861, 981}));

  EXPECT_EQ(str(lay.first_section),
            "xref\n2 6\n" + entry(15) + entry(544) + entry(593) + entry(721) + entry(861) +
                entry(981) + "trailer << /Root 3 0 R /Size 8 /Prev 0000001135 " + fixed_id +
                " >>\nstartxref\n0\n%%EOF\n");
  EXPECT_EQ(lay.first_section.len, 273u);

  const std::string dict =
      "2 0 obj\n<< /Linearized 1 /L 1313 /H [ 593 128 ] /O 5 /E 1076 /N 1 /T 1143 >>\nendobj";
  EXPECT_EQ(dict_text(f), dict + std::string(255 - dict.size(), ' ') + "\n");

  EXPECT_EQ(str(lay.main_section), "xref\n0 2\n0000000000 65535 f \n" + entry(1076));
  EXPECT_EQ(str(lay.main_trailer),
            "trailer << /Size 2 /Root 3 0 R " + fixed_id + " >>\nstartxref\n271\n%%EOF\n");
  EXPECT_EQ(lay.main_trailer.len, 129u);

  quire_test::temp_dir dir;
  std::string file = write_and_read(f, lay, dir);
  ASSERT_EQ(static_cast<std::int64_t>(file.size()), lay.l);
  EXPECT_EQ(file.substr(0, 15), std::string("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n"));
  for (std::int32_t n = 1; n < f.plan.total_size; ++n)
    EXPECT_EQ(file.compare(static_cast<std::size_t>(lay.obj_offset[static_cast<std::size_t>(n)]),
                           std::to_string(n).size() + 6, std::to_string(n) + " 0 obj"),
              0)
        << n;
  EXPECT_EQ(file.compare(static_cast<std::size_t>(lay.x), 4, "xref"), 0);
  EXPECT_EQ(file[static_cast<std::size_t>(lay.t)], '\n');
  EXPECT_EQ(file.compare(271, 4, "xref"), 0);
  EXPECT_EQ(file.substr(file.size() - 6), "%%EOF\n");
  expect_peer_accepts(dir.file("out.pdf"));
}

TEST(FileLayout, TwoPageWorkedExample) {
  fixture f = layout_test::two_pages();
  file_layout lay = lay_out(f);
  ASSERT_EQ(hint_len(f), 135);  // 71 bytes of hint data compress to 58

  // /Size 10 lengthens the first-page trailer by one byte.
  EXPECT_EQ(lay.e0, 545);
  EXPECT_EQ(lay.h0, 594);
  EXPECT_EQ(lay.obj_offset,
            (std::vector<std::int64_t>{0, 1084, 1214, 1324, 15, 545, 594, 729, 869, 989}));
  EXPECT_EQ(lay.e, 1084);
  EXPECT_EQ(lay.x, 1389);
  EXPECT_EQ(lay.main_section.len, 89u);
  EXPECT_EQ(lay.t, 1397);
  EXPECT_EQ(lay.l, 1607);
  EXPECT_EQ(lay.first_section.len, static_cast<std::uint64_t>(lay.e0 - 271));
  const std::string dict =
      "4 0 obj\n<< /Linearized 1 /L 1607 /H [ 594 135 ] /O 7 /E 1084 /N 2 /T 1397 >>\nendobj";
  EXPECT_EQ(dict_text(f), dict + std::string(255 - dict.size(), ' ') + "\n");

  quire_test::temp_dir dir;
  std::string file = write_and_read(f, lay, dir);
  EXPECT_EQ(file.size(), 1607u);
  expect_peer_accepts(dir.file("out.pdf"));
}

// Without its /Info entry the trailers drop the document's title, author and
// producer. The entry follows /Root in both trailers and is part of the
// planned first-page section.
TEST(FileLayout, InfoEntryInBothTrailers) {
  fixture f = layout_test::one_page();
  // Old object 9 is the information dictionary, written as other object 2.
  layout_test::add_entry(f.run, 9, {});
  f.groups.other_list = {2, 9};
  f.groups.max_old = 9;
  layout_test::replan(f);
  EXPECT_EQ(f.plan.new_num, (std::vector<std::int32_t>{0, 4, 1, 6, 7, 8, 0, 0, 0, 2}));
  EXPECT_EQ(f.plan.lin_num, 3);
  EXPECT_EQ(f.plan.total_size, 9);
  using layout_test::set_text;
  set_text(f.plan, 4, "4 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n");
  set_text(f.plan, 1, "1 0 obj\n<< /Type /Pages /Kids [ 6 0 R ] /Count 1 >>\nendobj\n");
  set_text(f.plan, 2, "2 0 obj\n<< /Title (Quarterly report) >>\nendobj\n");
  set_text(f.plan, 6, layout_test::page_text(6, 1, 7, 8, 140));
  set_text(f.plan, 7, layout_test::stream_object(7, "BT ET", 120));
  set_text(f.plan, 8, layout_test::dict_object(8, "/Type /Font /Subtype /Type1 /BaseFont /Helvetica", 95));
  layout_test::set_input(f.run, "%PDF-1.4\n9 0 obj\n<< /Title (Quarterly report) >>\nendobj\n"
                                "trailer\n<< /Size 10 /Root 1 0 R /Info 9 0 R >>\n");

  file_layout lay = lay_out(f);
  EXPECT_EQ(lay.info, " /Info 2 0 R");
  const std::string first = str(lay.first_section);
  EXPECT_NE(first.find("trailer << /Root 4 0 R /Info 2 0 R /Size 9 /Prev "), std::string::npos)
      << first;
  EXPECT_EQ(lay.first_section.len, static_cast<std::uint64_t>(lay.e0 - 271));
  EXPECT_EQ(str(lay.main_trailer).rfind("trailer << /Size 3 /Root 4 0 R /Info 2 0 R /ID [", 0), 0u);

  quire_test::temp_dir dir;
  std::string file = write_and_read(f, lay, dir);
  EXPECT_EQ(static_cast<std::int64_t>(file.size()), lay.l);
  expect_peer_accepts(dir.file("out.pdf"));
  if (quire_test::tool_available("pdfinfo")) {
    auto info = quire_test::run_command("pdfinfo " + quire_test::shell_quote(dir.file("out.pdf")), true);
    EXPECT_NE(info.out.find("Quarterly report"), std::string::npos) << info.out;
    EXPECT_NE(info.out.find("Optimized:       yes"), std::string::npos) << info.out;
  }
}

TEST(TrailerEntries, InfoFoundLikeRoot) {
  fixture f = layout_test::one_page();  // old 1..5 are in the output
  struct row {
    const char *input;
    const char *entry;
  } rows[] = {
      {"trailer << /Info 4 0 R >>", " /Info 6 0 R"},
      {"<< /Info 2 0 R >> ... trailer << /Info 4 0 R >>", " /Info 6 0 R"},  // the last wins
      {"trailer << /Info 4 0 R /InfoX 2 0 R >>", " /Info 6 0 R"},  // a longer name is not it
      {"trailer << /Info 8 0 R >>", ""},  // not in the output
      {"trailer << /Info 0 0 R >>", ""},
      {"trailer << /Info /None >>", ""},
      {"trailer << /Root 1 0 R >>", ""},
  };
  for (const auto &r : rows) {
    layout_test::set_input(f.run, r.input);
    EXPECT_EQ(info_entry(f.run, f.plan), r.entry) << r.input;
  }
}

// The walk that finds both keys finds what find_last_key finds for each.
TEST(TrailerEntries, BothKeysInOneWalkAsEachAlone) {
  const std::string many(3000, 'x');
  const std::string rows[] = {
      "",
      "/I",
      "/ID",
      "/Info",
      "/Info/ID",
      "/ID/Info",
      "/IDx /ID [<ab><cd>]",
      "/ID [<ab><cd>] /IDx",
      "/Info 3 0 R /InfoX 4 0 R /Info_ 5 0 R",
      "/Inf /In /I /IDTree /InfoDict",
      "/Info 3 0 R /Image /Im1 /Im2 /ID [<ab><cd>] /Index [0 3] /I",
      "<< /ID [<ab><cd>] >> " + many + " /Info 9 0 R " + many,
      "/ID [<ab><cd>] /Info 2 0 R /ID [<ef><01>] /Info 8 0 R",
  };
  for (const std::string &r : rows) {
    auto *p = reinterpret_cast<const unsigned char *>(r.data());
    const auto len = static_cast<std::int64_t>(r.size());
    const trailer_keys k = find_trailer_keys(p, len);
    EXPECT_EQ(k.info, find_last_key(p, len, "/Info")) << r.substr(0, 60);
    EXPECT_EQ(k.id, find_last_key(p, len, "/ID")) << r.substr(0, 60);
  }
  const trailer_keys none = find_trailer_keys(nullptr, 0);
  EXPECT_EQ(none.info, -1);
  EXPECT_EQ(none.id, -1);
}

// The input's identifier stays with the document, copied byte for byte.
TEST(TrailerEntries, FileIdCopiedOrFixed) {
  const std::string hex64(64, 'a'), hex65(65, 'a'), lit64(64, 'x'), lit65(65, 'x');
  struct row {
    std::string input;
    std::string id;  // "" for the fixed identifier
  } rows[] = {
      {"/ID [<0123abcd><4567EF89>]", "/ID [<0123abcd><4567EF89>]"},
      {"/ID\n[ <0123abcd>\r\n<4567ef89> ]", "/ID [<0123abcd><4567ef89>]"},
      {"/ID[(a%d%s%n)(b\\)c(d)e)]", "/ID [(a%d%s%n)(b\\)c(d)e)]"},
      {"/ID [<" + hex64 + "><" + hex64 + ">]", "/ID [<" + hex64 + "><" + hex64 + ">]"},
      {"/ID [(" + lit64 + ")(" + lit64 + ")]", "/ID [(" + lit64 + ")(" + lit64 + ")]"},
      {"/ID [<ab><cd>] /ID [<1234><5678>]", "/ID [<1234><5678>]"},  // the last one
      {"/ID [<1234><5678>] /IDTree 3 0 R", "/ID [<1234><5678>]"},   // /IDTree is no /ID
      {"/ID [<" + hex65 + "><ab>]", ""},
      {"/ID [(" + lit65 + ")(ab)]", ""},
      {"/ID [<ab cd><ef>]", ""},      // white-space inside a hex string
      {"/ID [<a><bc>]", ""},          // one hex digit
      {"/ID [<ab>]", ""},             // one string
      {"/ID [<ab><cd><ef>]", ""},     // three strings
      {"/ID [<ab> 5]", ""},
      {"/ID 7 0 R", ""},
      {"/ID [(ab(c)(de)]", ""},       // unbalanced: the literal string never ends
      {"/ID [<ab><cd>", ""},
      {"no identifier", ""},
  };
  for (const auto &r : rows) {
    auto *p = reinterpret_cast<const unsigned char *>(r.input.data());
    EXPECT_EQ(file_id_entry(p, static_cast<std::int64_t>(r.input.size())),
              r.id.empty() ? derived_file_id(p, static_cast<std::int64_t>(r.input.size())) : r.id)
        << r.input;
  }
}

// An identifier that holds "%" must not pass through a printf format: the
// trailers hold it byte for byte, and the planned offsets stay true.
TEST(FileLayout, IdWithPercentSignsCopiedIntoBothTrailers) {
  fixture f = layout_test::one_page();
  const std::string id = "/ID [(%s%n%010ld%%)(\\(%d\\))]";
  layout_test::set_input(f.run, "trailer\n<< /Size 6 /Root 1 0 R " + id + " >>\n");
  file_layout lay = lay_out(f);
  EXPECT_EQ(lay.id, id);
  EXPECT_NE(str(lay.first_section).find(" " + id + " >>\nstartxref\n0\n%%EOF\n"), std::string::npos);
  EXPECT_NE(str(lay.main_trailer).find(" 0 R " + id + " >>"), std::string::npos);
  EXPECT_EQ(lay.first_section.len, static_cast<std::uint64_t>(lay.e0 - 271));

  quire_test::temp_dir dir;
  std::string file = write_and_read(f, lay, dir);
  EXPECT_EQ(static_cast<std::int64_t>(file.size()), lay.l);
  expect_peer_accepts(dir.file("out.pdf"));
}

// Offsets of ten digits fit the cross-reference entries; one more digit
// would make the first-page section longer than planned.
TEST(FileLayout, OffsetsBeyondTenDigitsAreRefused) {
  for (std::int64_t extra : {0, 1}) {
    fixture f = layout_test::one_page();
    file_layout lay = lay_out(f);
    // The page tree root, the last object, grows until X is 9999999999 + extra.
    std::uint64_t &root_len = f.plan.entries[static_cast<std::size_t>(f.plan.at_num[1])].rec.text_len;
    const std::uint64_t real_len = root_len;
    root_len += static_cast<std::uint64_t>(max_layout_offset + extra - lay.x);
    set_error(error_kind::cannot_stat, "untouched");
    bool ok = finish_layout(f.run, f.plan, lay);
    EXPECT_EQ(ok, extra == 0);
    if (ok) {
      EXPECT_EQ(lay.x, 9999999999);
      EXPECT_EQ(lay.first_section.len, static_cast<std::uint64_t>(lay.e0 - 271));
      EXPECT_NE(str(lay.first_section).find("/Prev 9999999999 "), std::string::npos);
      EXPECT_STREQ(g_err, "cannot stat 'untouched'");
    } else {
      EXPECT_STREQ(g_err, "output too large for a linearized file ('one-page.pdf')");
      EXPECT_EQ(last_error_kind(), error_kind::output_too_large);
    }
    root_len = real_len;  // the buffer holds far less than that
  }
}
