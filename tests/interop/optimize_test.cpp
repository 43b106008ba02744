// quire_optimize and 'quire optimize' end to end, on small documents built
// here: what the trailers carry over, what a failed run leaves, and the
// command's exit status.
#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "optimize.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// A two-page document: catalog 1, page tree root 2, pages 3 and 5 with their
// contents 4 and 6, a font 7 both use, the information dictionary 8. The
// trailer entries are the caller's. Its cross-reference table is sound.
std::string two_page_pdf(const std::string &trailer_entries) {
  std::string s = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  auto obj = [&s, &offsets](int n, const std::string &body) {
    offsets.push_back(s.size());
    s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  auto page = [&](int n, int contents) {
    obj(n, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents " +
               std::to_string(contents) + " 0 R /Resources << /Font << /F1 7 0 R >> >> >>");
  };
  auto contents = [&](int n, const std::string &text) {
    std::string data = "BT /F1 24 Tf 30 150 Td (" + text + ") Tj ET";
    obj(n, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  };
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>");
  page(3, 4);
  contents(4, "first");
  page(5, 6);
  contents(6, "second");
  obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  obj(8, "<< /Title (Linearized %d %s report) /Producer (hand) >>");
  const std::size_t xref = s.size();
  s += "xref\n0 9\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char entry[21];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", at);
    s += entry;
  }
  s += "trailer\n<< /Size 9 /Root 1 0 R " + trailer_entries + " >>\nstartxref\n" + std::to_string(xref) +
       "\n%%EOF\n";
  return s;
}

// The trailer dictionaries of a file, from "trailer" to its "startxref".
std::vector<std::string> trailers(const std::string &file) {
  std::vector<std::string> out;
  for (std::size_t at = file.find("trailer"); at != std::string::npos;
       at = file.find("trailer", at + 1))
    out.push_back(file.substr(at, file.find("startxref", at) - at));
  return out;
}

}  // namespace

// The information dictionary and the file identifier, which holds "%"
// signs here, reach both trailers unchanged.
TEST(Optimize, TrailersKeepInfoAndIdentifier) {
  temp_dir dir;
  const std::string id = "/ID [(%s%n\\)%%)<00ff10ab>]";
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, two_page_pdf("/Info 8 0 R " + id));
  ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
  EXPECT_STREQ(quire_last_error(), "");
  EXPECT_EQ(quire_check(out.c_str()), 1) << quire_last_error();

  const std::string file = read_file(out);
  auto t = trailers(file);
  ASSERT_EQ(t.size(), 2u);
  for (const auto &trailer : t) {
    EXPECT_NE(trailer.find(" 0 R /Info "), std::string::npos) << trailer;
    EXPECT_NE(trailer.find(" " + id + " >>"), std::string::npos) << trailer;
  }

  if (!tool_available("qpdf") || !tool_available("pdfinfo")) GTEST_SKIP() << "qpdf or pdfinfo missing";
  auto check = run_command("qpdf --check " + shell_quote(out), true);
  EXPECT_EQ(check.status, 0) << check.out;
  auto lin = run_command("qpdf --check-linearization " + shell_quote(out), true);
  EXPECT_EQ(lin.out.find("WARNING"), std::string::npos) << lin.out;
  auto info = run_command("pdfinfo " + shell_quote(out), true);
  EXPECT_NE(info.out.find("Title:           Linearized %d %s report"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Pages:           2"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("Optimized:       yes"), std::string::npos) << info.out;
}

// Without an identifier to copy, both trailers carry one derived from the
// input: the same on every run, another for another document; without /Info,
// neither names one.
TEST(Optimize, DerivedIdentifierWithoutInputId) {
  temp_dir dir;
  auto id_of = [&](const std::string &pdf) {
    const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    write_file(in, pdf);
    EXPECT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
    std::set<std::string> ids;
    for (const auto &trailer : trailers(read_file(out))) {
      std::smatch m;
      EXPECT_TRUE(std::regex_search(trailer, m, std::regex("/ID \\[<([0-9a-f]{32})><([0-9a-f]{32})>\\]")))
          << trailer;
      EXPECT_EQ(m[1], m[2]);
      ids.insert(m[1]);
      EXPECT_EQ(trailer.find("/Info"), std::string::npos);
    }
    EXPECT_EQ(ids.size(), 1u);
    return ids.empty() ? std::string() : *ids.begin();
  };
  const std::string a = id_of(two_page_pdf("/ID [<ab>]"));
  const std::string b = id_of(two_page_pdf(""));
  EXPECT_NE(a, b);
  EXPECT_EQ(id_of(two_page_pdf("/ID [<ab>]")), a);
  EXPECT_NE(a, "b9163e4b98b3fbaacd26f813d6603914");  // the one every file once shared
}

// The header keeps a later version of the input's (and its 15 bytes, so no
// offset moves); earlier ones become 1.4, the least this layout needs.
TEST(Optimize, HeaderKeepsALaterVersion) {
  struct row {
    const char *head;  // replaces the input's "%PDF-1.4"
    const char *version;
  } rows[] = {{"%PDF-1.7", "1.7"}, {"%PDF-2.0", "2.0"}, {"%PDF-1.5", "1.5"}, {"%PDF-1.3", "1.4"},
              {"%PDF-1.x", "1.4"}, {"junk\n%PDF-1.6", "1.6"}};
  temp_dir dir;
  for (const row &r : rows) {
    SCOPED_TRACE(r.head);
    const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    write_file(in, r.head + two_page_pdf("").substr(8));
    ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
    const std::string file = read_file(out);
    EXPECT_EQ(file.substr(0, 15), std::string("%PDF-") + r.version + "\n%\xE2\xE3\xCF\xD3\n");
    EXPECT_EQ(quire_check(out.c_str()), 1) << quire_last_error();
    if (tool_available("pdfinfo")) {
      auto info = run_command("pdfinfo " + shell_quote(out), true);
      EXPECT_NE(info.out.find(std::string("PDF version:     ") + r.version), std::string::npos) << info.out;
    }
  }
}

// What an earlier linearization left (its dictionary, its hint stream) is not
// written again: linearizing an output once more gives the same bytes, and
// a file linearized by another tool has one /Linearized dictionary.
TEST(Optimize, LinearizingAgainGivesTheSameBytes) {
  // Forty pages, so that the page tree has nodes of its own, each page with
  // a link of its own (for an object stream of its own) and an outline.
  std::string many = "%PDF-1.6\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R /Outlines 4 0 R >>\nendobj\n";
  std::string kids;
  for (int k = 0; k < 40; ++k) {
    const int page = 10 + 3 * k;
    kids += std::to_string(page) + " 0 R ";
    const std::string data = "BT /F1 12 Tf 20 20 Td (" + std::to_string(k) + ") Tj ET";
    many += std::to_string(page) + " 0 obj\n<< /Type /Page /Parent 2 0 R /Contents " +
            std::to_string(page + 1) + " 0 R /Resources << /Font << /F1 3 0 R >> >> /Annots [" +
            std::to_string(page + 2) + " 0 R] >>\nendobj\n" + std::to_string(page + 1) + " 0 obj\n<< /Length " +
            std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n" +
            std::to_string(page + 2) + " 0 obj\n<< /Type /Annot /Subtype /Link /Rect [0 0 50 50] /Contents " +
            "(A link from this page to the next one, with a text long enough to make it worth packing) /Dest [" +
            std::to_string(10 + 3 * ((k + 1) % 40)) + " 0 R /Fit] >>\nendobj\n";
  }
  many += "2 0 obj\n<< /Type /Pages /MediaBox [0 0 100 100] /Kids [" + kids + "] /Count 40 >>\nendobj\n" +
          "3 0 obj\n<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>\nendobj\n" +
          "4 0 obj\n<< /Type /Outlines /First 5 0 R /Last 5 0 R /Count 1 >>\nendobj\n" +
          "5 0 obj\n<< /Title (The first page of the forty) /Parent 4 0 R /Dest [10 0 R /Fit] >>\nendobj\n" +
          "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  temp_dir dir;
  for (auto mode : {quire::object_stream_mode::automatic, quire::object_stream_mode::always,
                    quire::object_stream_mode::never}) {
    quire::run_options options;
    options.object_streams = mode;
    const std::string two = two_page_pdf(""), two_with_id = two_page_pdf("/ID [<ab12><cd34>] /Info 8 0 R");
    for (const std::string *doc : std::initializer_list<const std::string *>{&two, &two_with_id, &many}) {
      const std::string &pdf = *doc;
      const std::string in = dir.file("in.pdf"), once = dir.file("once.pdf"), twice = dir.file("twice.pdf");
      write_file(in, pdf);
      ASSERT_TRUE(quire::optimize_file(in.c_str(), once.c_str(), options)) << quire_last_error();
      ASSERT_TRUE(quire::optimize_file(once.c_str(), twice.c_str(), options)) << quire_last_error();
      const std::string first = read_file(once);
      EXPECT_EQ(read_file(twice), first) << static_cast<int>(mode);
      const bool always = mode == quire::object_stream_mode::always;
      EXPECT_EQ(first.find("/Type /XRef") != std::string::npos, always);
      if (&pdf == &many) EXPECT_EQ(first.find("/Type/ObjStm") != std::string::npos, always);
      // A file with object streams, linearized again in the default mode,
      // keeps them.
      if (mode == quire::object_stream_mode::always) {
        ASSERT_TRUE(quire::optimize_file(once.c_str(), twice.c_str(), quire::run_options{})) << quire_last_error();
        EXPECT_EQ(read_file(twice), first);
      }
    }
  }
  if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf not installed";
  const std::string in = dir.file("in.pdf"), peer = dir.file("peer.pdf"), out = dir.file("out.pdf");
  write_file(in, many);
  // qpdf repairs the cross-reference table this input lacks: exit 3, warnings only.
  ASSERT_NE(run_command("qpdf --linearize " + shell_quote(in) + " " + shell_quote(peer), true).status, 2);
  ASSERT_EQ(quire_optimize(peer.c_str(), out.c_str()), 1) << quire_last_error();
  const std::string file = read_file(out);
  EXPECT_EQ(file.find("/Linearized"), file.rfind("/Linearized"));
  auto lin = run_command("qpdf --check-linearization " + shell_quote(out), true);
  EXPECT_NE(lin.out.find("no linearization errors"), std::string::npos) << lin.out;
}

// A reference whose object the output does not hold reads as null (ISO
// 32000-1, 7.3.10): renumbered as it stood, it would name whatever unrelated
// object now has its number.
TEST(Optimize, ReferencesToMissingObjectsBecomeNull) {
  std::string s = "%PDF-1.4\n";
  std::vector<std::size_t> at(12, 0);
  auto obj = [&](int n, const std::string &body) {
    at[static_cast<std::size_t>(n)] = s.size();
    s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n";
  };
  obj(1, "<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [5 0 R] >> >>");
  obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
  obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [5 0 R 11 0 R] >>");
  // The widget's appearances: object 9 is free, 10 never defined, the third
  // number is past any range.
  obj(5, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (box) /Rect [10 10 50 50] /P 3 0 R "
         "/AP << /N 9 0 R /D 10 0 R /R 99999999999999999999 0 R >> >>");
  obj(6, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  obj(7, "<< /S /GoTo /D [3 0 R /Fit] >>");
  obj(8, "<< /Title (missing) >>");
  std::string xref = "xref\n0 12\n0000000000 65535 f \n";
  for (int n = 1; n < 12; ++n) {
    char line[21];
    std::snprintf(line, sizeof line, at[static_cast<std::size_t>(n)] ? "%010zu 00000 n \n" : "%010zu 00001 f \n",
                  at[static_cast<std::size_t>(n)]);
    xref += line;
  }
  s += xref + "trailer\n<< /Size 12 /Root 1 0 R /Info 4 0 R >>\nstartxref\n0\n%%EOF\n";

  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, s);
  ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
  const std::string file = read_file(out);
  EXPECT_NE(file.find("/AP << /N null /D null /R null >>"), std::string::npos) << file;
  EXPECT_NE(file.find("/Annots [") , std::string::npos);
  EXPECT_NE(file.find(" null]"), std::string::npos);  // /Annots' 11 0 R
  for (const auto &trailer : trailers(file)) EXPECT_EQ(trailer.find("/Info"), std::string::npos) << trailer;
  if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf not installed";
  auto check = run_command("qpdf --check " + shell_quote(out), true);
  EXPECT_EQ(check.status, 0) << check.out;
}

// A run that fails leaves an existing output as it was, with one message.
TEST(Optimize, FailedRunLeavesOutputUntouched) {
  temp_dir dir;
  const std::string out = dir.file("out.pdf");
  const std::string before = "an earlier output, byte for byte\n";
  struct row {
    std::string name, bytes, message;
  } rows[] = {
      {"empty.pdf", "", "no valid PDF objects found in '%'"},
      {"no-pages.pdf", "%PDF-1.4\n1 0 obj\n<< /Type /Catalog >>\nendobj\n",
       "failed to find valid pages in '%' (found 0)"},
      {"encrypted.pdf", two_page_pdf("/Encrypt 9 0 R"),
       "the encryption of '%' cannot be read: its encryption dictionary cannot be read"},
  };
  for (const auto &r : rows) {
    const std::string in = dir.file(r.name);
    write_file(in, r.bytes);
    write_file(out, before);
    EXPECT_EQ(quire_optimize(in.c_str(), out.c_str()), 0) << r.name;
    std::string msg = r.message;
    msg.replace(msg.find('%'), 1, in);
    EXPECT_EQ(std::string(quire_last_error()), msg);
    EXPECT_EQ(read_file(out), before) << r.name;
  }
  EXPECT_EQ(quire_optimize("", out.c_str()), 0);
  EXPECT_STREQ(quire_last_error(), "input_path or output_path is NULL/empty");
  EXPECT_EQ(quire_optimize(dir.file("empty.pdf").c_str(), nullptr), 0);
  EXPECT_STREQ(quire_last_error(), "input_path or output_path is NULL/empty");
}

// An input large enough to be mapped rather than read, rewritten in place:
// the output replaces the mapped file only once it is complete.
TEST(Optimize, MappedInputRewrittenInPlace) {
  temp_dir d;
  const std::string path = d.file("big.pdf");
  const std::string doc = two_page_pdf("");
  write_file(path, doc + std::string((std::size_t{3} << 20) - doc.size(), ' '));
  ASSERT_EQ(quire_optimize(path.c_str(), path.c_str()), 1) << quire_last_error();
  const std::string out = read_file(path);
  EXPECT_LT(out.find("/Linearized 1"), 64u) << "the first object is the linearization dictionary";
  EXPECT_NE(out.find("/N 2 "), std::string::npos) << "both pages";
  EXPECT_EQ(quire_check(path.c_str()), 1) << quire_last_error();
}

TEST(OptimizeCommand, ExitStatusAndMessages) {
  temp_dir dir;
  const std::string quire = shell_quote(cli_path());
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, two_page_pdf(""));

  auto ok = run_command(quire + " optimize " + shell_quote(in) + " " + shell_quote(out), true);
  EXPECT_EQ(ok.status, 0) << ok.out;
  EXPECT_EQ(ok.out, "");
  auto check = run_command(quire + " check " + shell_quote(out));
  EXPECT_EQ(check.status, 0) << check.out;

  // Failure: 1, and standard error names the file and says why.
  const std::string missing = dir.file("missing.pdf");
  auto fail = run_command(quire + " optimize " + shell_quote(missing) + " " + shell_quote(out) +
                          " 2>&1 >/dev/null");
  EXPECT_EQ(fail.status, 1);
  EXPECT_EQ(fail.out, "quire: cannot linearize: cannot open file '" + missing + "'\nquire: '" + missing +
                          "': No such file or directory\n");

  // Usage errors: 2.
  for (const char *args : {"optimize", "optimize a.pdf", "optimize a b c", "optimize --fast a b"}) {
    auto r = run_command(quire + " " + args, true);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_NE(r.out.find("quire --help"), std::string::npos) << args;
  }
  auto help = run_command(quire + " optimize --help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quire optimize IN OUT\n", 0), 0u);
  auto main_help = run_command(quire + " --help");
  EXPECT_NE(main_help.out.find("optimize IN OUT"), std::string::npos);
}
