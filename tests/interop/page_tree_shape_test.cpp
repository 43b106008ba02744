// The page tree of the output, walked as a reader walks it: its shape for
// documents of many sizes, its counts and parents, what its nodes carry, and
// that pages look as they did.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// A document of n pages whose tree has intermediate nodes of ten pages
// each. The nodes hold the pages' /Resources, the root their /MediaBox, so
// that the output must write both into every page. Object 3 is the font;
// the nodes are 4, 5, ...; page k (from 0) is 1000000 + 2k, its contents
// follow it.
std::string document(int n) {
  const int nodes = (n + 9) / 10;
  std::string s = "%PDF-1.4\n";
  auto obj = [&s](long num, const std::string &body) {
    s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  };
  auto page_num = [](int k) { return 1000000L + 2L * k; };
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < nodes; ++i) kids += std::to_string(4 + i) + " 0 R ";
  obj(2, "<< /Type /Pages /MediaBox [0 0 300 200] /Kids [" + kids + "] /Count " +
             std::to_string(n) + " >>");
  obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  for (int i = 0; i < nodes; ++i) {
    std::string node_kids;
    int count = 0;
    for (int k = 10 * i; k < n && k < 10 * i + 10; ++k, ++count)
      node_kids += std::to_string(page_num(k)) + " 0 R ";
    obj(4 + i, "<< /Type /Pages /Parent 2 0 R /Resources << /Font << /F1 3 0 R >> >> /Kids [" +
                   node_kids + "] /Count " + std::to_string(count) + " >>");
  }
  for (int k = 0; k < n; ++k) {
    const std::string data = "BT /F1 36 Tf 20 80 Td (Page " + std::to_string(k + 1) + ") Tj ET";
    obj(page_num(k), "<< /Type /Page /Parent " + std::to_string(4 + k / 10) + " 0 R /Contents " +
                         std::to_string(page_num(k) + 1) + " 0 R >>");
    obj(page_num(k) + 1, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                             "\nendstream");
  }
  s += "trailer\n<< /Size " + std::to_string(page_num(n)) + " /Root 1 0 R >>\n%%EOF\n";
  return s;
}

// What tests/interop/page_tree_walk.py says of the tree, a line each.
std::string walk(const std::string &path) {
  auto r = run_command("python3 " + shell_quote(source_dir() + "/tests/interop/page_tree_walk.py") +
                           " " + shell_quote(path),
                       true);
  EXPECT_EQ(r.status, 0) << r.out;
  return r.out;
}

std::string render(const std::string &pdf, int page, const temp_dir &dir, const std::string &name) {
  const std::string prefix = dir.file(name);
  auto r = run_command("pdftoppm -r 20 -f " + std::to_string(page) + " -l " + std::to_string(page) +
                           " -singlefile " + shell_quote(pdf) + " " + shell_quote(prefix),
                       true);
  EXPECT_EQ(r.status, 0) << r.out;
  return read_file(prefix + ".ppm");
}

}  // namespace

// One level up to two pages; from three on, the root holds a node of all
// pages but the last (two levels below 64 pages), and then leaves of 32 or
// more pages under it, gathered 32 a node as often as that needs; no node
// holds more than 63 kids.
TEST(PageTreeShape, LevelsCountsAndParentsForManySizes) {
  struct row {
    int pages;
    int levels;
  } rows[] = {{1, 1}, {2, 1}, {3, 2}, {32, 2}, {33, 2}, {64, 2}, {65, 3}, {1024, 3}, {33 * 32 + 1, 3},
              {262144, 5}};
  temp_dir dir;
  const bool judges = tool_available("qpdf") && tool_available("pdftoppm");
  for (const row &r : rows) {
    SCOPED_TRACE(r.pages);
    const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    write_file(in, document(r.pages));
    ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
    EXPECT_EQ(quire_check(out.c_str()), 1);

    // Every page once, in page order; no fault; the levels of the table.
    const std::string w = walk(out);
    const std::string most_kids = w.substr(w.find("most_kids ") + 10);
    EXPECT_LE(std::stoi(most_kids), 63) << w;
    EXPECT_EQ(w, "pages " + std::to_string(r.pages) + "\nlevels " + std::to_string(r.levels) +
                     "\nmost_kids " + most_kids.substr(0, most_kids.find('\n')) + "\nlabels yes\n");

    if (!judges || r.pages > 33 * 32 + 1) continue;
    auto check = run_command("qpdf --check " + shell_quote(out), true);
    EXPECT_EQ(check.status, 0) << check.out;
    auto lin = run_command("qpdf --check-linearization " + shell_quote(out), true);
    EXPECT_NE(lin.out.find("no linearization errors"), std::string::npos) << lin.out;
    EXPECT_EQ(lin.out.find("WARNING"), std::string::npos) << lin.out;
    for (int page : {1, r.pages / 2 + 1, r.pages})
      EXPECT_EQ(render(out, page, dir, "out"), render(in, page, dir, "in")) << "page " << page;
  }
}

// The command keeps the one-level tree on request; an unknown shape is a
// usage error.
TEST(PageTreeShape, CommandChoosesTheShape) {
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, document(40));
  struct row {
    const char *option;
    const char *levels;
  } rows[] = {{"", "levels 2"}, {"--page-tree=balanced", "levels 2"}, {"--page-tree=flat", "levels 1"}};
  for (const row &r : rows) {
    SCOPED_TRACE(r.option);
    auto run = run_command(shell_quote(cli_path()) + " optimize " + r.option + " " + shell_quote(in) + " " +
                               shell_quote(out),
                           true);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(walk(out).find(std::string(r.levels) + "\n"), std::string::npos);
  }
  auto bad = run_command(shell_quote(cli_path()) + " optimize --page-tree=deep " + shell_quote(in) + " " +
                             shell_quote(out),
                         true);
  EXPECT_EQ(bad.status, 2);
  EXPECT_NE(bad.out.find("--page-tree is 'balanced' or 'flat', not 'deep'"), std::string::npos) << bad.out;
}
