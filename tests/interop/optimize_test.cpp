// quire_optimize and 'quire optimize' end to end, on small documents built
// here: what the trailers carry over, what a failed run leaves, and the
// command's exit status.
#include <gtest/gtest.h>

#include <string>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// A two-page document: catalog 1, page tree root 2, pages 3 and 5 with their
// contents 4 and 6, a font 7 both use, the information dictionary 8. The
// trailer entries are the caller's.
std::string two_page_pdf(const std::string &trailer_entries) {
  std::string s = "%PDF-1.4\n";
  auto obj = [&s](int n, const std::string &body) {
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
  s += "trailer\n<< /Size 9 /Root 1 0 R " + trailer_entries + " >>\nstartxref\n0\n%%EOF\n";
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

// Without an identifier to copy, both trailers carry the fixed one; without
// /Info, neither names one.
TEST(Optimize, FixedIdentifierWithoutInputId) {
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, two_page_pdf("/ID [<ab>]"));
  ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
  for (const auto &trailer : trailers(read_file(out))) {
    EXPECT_NE(trailer.find("/ID [<b9163e4b98b3fbaacd26f813d6603914><b9163e4b98b3fbaacd26f813d6603914>]"),
              std::string::npos);
    EXPECT_EQ(trailer.find("/Info"), std::string::npos);
  }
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
       "encrypted PDFs are not supported \xE2\x80\x94 decrypt first: '%'"},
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
  EXPECT_EQ(fail.out, "quire: cannot linearize '" + missing + "': cannot open file '" + missing + "'\n");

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
