#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyze/analyze_document.h"
#include "analyze/reference_memo.h"
#include "core/error.h"
#include "write/object_bodies.h"
#include "write/page_groups.h"
#include "support/test_support.h"
#include "write/write_fixture.h"

using namespace quire;
using namespace quire_test;

namespace {

// An analysed, grouped and numbered document with its object texts.
struct built {
  temp_dir dir;
  std::string in_path, out_path;
  run_state run;
  planned out;

  // The object's bytes as the file will hold them.
  std::string text_of_old(std::int64_t old) const {
    std::int32_t n = out.plan.new_num.at(static_cast<std::size_t>(old));
    const out_rec &r = out.rec(n);
    std::string s(r.text_view());
    if (r.data_len) s.append(reinterpret_cast<const char *>(r.data), r.data_len);
    s += r.tail;
    EXPECT_EQ(s.size(), r.size());
    return s;
  }
  std::string num(std::int64_t old) const {
    return std::to_string(out.plan.new_num.at(static_cast<std::size_t>(old)));
  }
};

void build(built &b, const std::string &pdf) {
  b.in_path = b.dir.file("in.pdf");
  b.out_path = b.dir.file("out.pdf");
  write_file(b.in_path, pdf);
  b.run.input_path = b.in_path.c_str();
  b.run.output_path = b.out_path.c_str();
  ASSERT_TRUE(analyze_document(b.run)) << g_err;
  ASSERT_TRUE(plan_document(b.run, b.out)) << g_err;
  build_object_texts(b.run, b.out.plan);
}

std::string stream_obj(const std::string &dict, const std::string &data) {
  return dict + "\nstream\n" + data + "\nendstream";
}

// The three-page document of the numbering example; the first page inherits
// its font from the page tree root.
std::string three_page_pdf() {
  return make_pdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 "
           "/Resources << /Font << /F1 11 0 R >> >> >>"},
       {3, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R >>"},
       {4, "<< /Type /Page /Parent 2 0 R /Contents 7 0 R /Resources << /Font << /F2 9 0 R >> >> >>"},
       {5, "<< /Type /Page /Parent 2 0 R /Contents 8 0 R "
           "/Resources << /Font << /F1 11 0 R /F2 9 0 R >> >> >>"},
       {6, stream_obj("<< /Length 23 >>", "BT /F1 9 Tf (3 0 R) ET")},
       {7, stream_obj("<< /Length 7 0 R >>", "q 4 0 R Q")},
       {8, stream_obj("<< /Length 3 >>", "q Q")},
       {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"},
       {10, "<< /Title (Three pages) >>"},
       {11, "<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>"}},
      "<< /Size 12 /Root 1 0 R /Info 10 0 R >>");
}

}  // namespace

TEST(ObjectBodies, ThreePageExample) {
  built b;
  build(b, three_page_pdf());
  const planned &out = b.out;
  ASSERT_EQ(out.plan.lin_num, 8);
  ASSERT_EQ(out.plan.total_size, 14);
  ASSERT_EQ(out.plan.entries.size(), 13u);

  EXPECT_EQ(b.text_of_old(2), "6 0 obj\n<< /Type /Pages /Kids [ 11 0 R 1 0 R 3 0 R ] /Count 3 >>\nendobj\n");
  EXPECT_EQ(b.text_of_old(1), "9 0 obj\n<< /Type /Catalog /Pages 6 0 R >>\nendobj\n");
  EXPECT_EQ(b.text_of_old(1).size(), 49u);
  EXPECT_EQ(b.text_of_old(3),
            "11 0 obj\n<< /Type /Page /Parent 6 0 R /Contents 12 0 R  "
            "/Resources << /Font << /F1 13 0 R >> >> >>\nendobj\n");
  // A page with resources of its own keeps its text, renumbered; the empty
  // line before endobj is the line break of the input text.
  EXPECT_EQ(b.text_of_old(4),
            "1 0 obj\n<< /Type /Page /Parent 6 0 R /Contents 2 0 R "
            "/Resources << /Font << /F2 5 0 R >> >> >>\nendobj\n");
  // Stream data is copied unchanged, its references included, and the
  // dictionary renumbered. A /Length that is right stays as it stands (23
  // counts the end-of-line, which is then data); one that names the stream
  // itself is no length, and the data's own is written.
  EXPECT_EQ(b.text_of_old(6),
            "12 0 obj\n<< /Length 23 >>\nstream\nBT /F1 9 Tf (3 0 R) ET\nendstream\nendobj\n");
  EXPECT_EQ(b.text_of_old(7), "2 0 obj\n<< /Length 9 >>\nstream\nq 4 0 R Q\nendstream\nendobj\n");
  EXPECT_EQ(b.text_of_old(10), "7 0 obj\n<< /Title (Three pages) >>\nendobj\n");
  // Stream data is written from where it stands in the input, not copied.
  const obj_entry *contents = find_entry(b.run.table, 6);
  ASSERT_NE(contents, nullptr);
  EXPECT_EQ(out.rec(12).data, contents->stream_data);
  EXPECT_EQ(out.rec(12).data_len, 23u);

  // Every number 1..13 but the linearization dictionary (8) and the hint
  // stream (10) holds its own object.
  for (std::int32_t n = 1; n < out.plan.total_size; ++n) {
    const out_rec &r = out.rec(n);
    bool reserved = n == out.plan.lin_num || n == out.plan.lin_num + 2;
    EXPECT_EQ(r.text != nullptr, !reserved) << n;
    if (reserved) continue;
    EXPECT_EQ(r.text_view().substr(0, std::to_string(n).size() + 7), std::to_string(n) + " 0 obj\n");
  }
  // The texts fill the plan's texts one after another, in file order.
  const unsigned char *next = out.plan.texts.data.get();
  for (const plan_entry &e : out.plan.entries) {
    if (!e.rec.text) continue;
    EXPECT_EQ(e.rec.text, next) << e.num;
    next = e.rec.text + e.rec.text_len;
  }
  EXPECT_EQ(next, out.plan.texts.data.get() + out.plan.texts.len);
}

// A tree of more than one node is built anew: of the input's nodes below
// the root only those that an object outside the tree names stay (empty),
// whether a page (not through its /Parent) or another object names them.
TEST(ObjectBodies, NewTreeKeepsOnlyNodesNamedElsewhere) {
  std::vector<std::pair<int, std::string>> objs = {
      {1, "<< /Type /Catalog /Pages 2 0 R /Extra 90 0 R >>"},
      {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 40 >>"},
      {90, "<< /Node 3 0 R >>"}};
  const int first_page[] = {10, 24, 38};  // pages of nodes 3, 4 and 5
  const int last_page = 49;
  for (int node = 0; node < 3; ++node) {
    std::string kids;
    const int end = node == 2 ? last_page + 1 : first_page[node + 1];
    for (int p = first_page[node]; p < end; ++p) kids += std::to_string(p) + " 0 R ";
    objs.push_back({3 + node, "<< /Type /Pages /Parent 2 0 R /Kids [" + kids + "] /Count " +
                                  std::to_string(end - first_page[node]) + " >>"});
    for (int p = first_page[node]; p < end; ++p) {
      const std::string extra = p == 30 ? " /X 5 0 R" : "";
      objs.push_back({p, "<< /Type /Page /Parent " + std::to_string(3 + node) + " 0 R" + extra + " >>"});
    }
  }
  built b;
  build(b, make_pdf(objs, "<< /Root 1 0 R >>"));
  ASSERT_GT(b.out.plan.tree.nodes.size(), 1u);
  const std::string empty = " 0 obj\n<< /Type /Pages /Kids [ ] /Count 0 >>\nendobj\n";
  ASSERT_NE(b.num(3), "0");
  ASSERT_NE(b.num(5), "0");
  EXPECT_EQ(b.text_of_old(3), b.num(3) + empty);
  EXPECT_EQ(b.text_of_old(5), b.num(5) + empty);
  EXPECT_EQ(b.num(4), "0");
  EXPECT_EQ(b.text_of_old(90), b.num(90) + " 0 obj\n<< /Node " + b.num(3) + " 0 R >>\nendobj\n");
}

// Texts renumbered from where the walks found their references read the same
// as texts read again: pages whose /Parent stands in every way it may, or is
// no reference, and references in strings, comments and nested dictionaries.
TEST(ObjectBodies, TextsFromKnownSitesAsFromTheirText) {
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R /Info 20 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R] /Count 6 >>"},
                     {3, "  << /Type /Page /Parent 2 0 R /Contents 10 0 R >>"},
                     {4, "<< /Type /Page /Annots [11 0 R] /Parent\n2  0\rR/Rotate 90 >>"},
                     {5, "<< /Type /Page /Parent % the root\n 2 0 R (5 0 R) /X [12 0 R 99 0 R] >>"},
                     {6, "<< /Type /Page /A << /Parent 11 0 R >> /Parent 2 0 R /B 12 0 R >>"},
                     {7, "<< /Type /Page /Parent null /Contents 10 0 R >>"},
                     {8, "<< /Type /Page /Parent [2 0 R] /Y 0 0 R /Z 12 0 R>>"},
                     {10, "<< /Length 0 >>\nstream\n\nendstream"},
                     {11, "<< /Type /Annot /P 4 0 R /Parent 2 0 R >>"},
                     {12, "[ 3 0 R 4 0 R (x) <0a> 5 0 R ]"},
                     {20, "<< /Title (A 2 0 R) % 3 0 R\n /Next 12 0 R >>"}},
                    "<< /Root 1 0 R /Info 20 0 R >>"));
  for (int page = 3; page <= 8; ++page)
    ASSERT_TRUE(known_sites(b.run.refs, b.run.table, *find_entry(b.run.table, page))) << page;
  std::vector<std::string> from_sites;
  for (const plan_entry &e : b.out.plan.entries) from_sites.emplace_back(e.rec.text_view());
  b.run.refs = reference_memo{};
  build_object_texts(b.run, b.out.plan);
  for (std::size_t i = 0; i < b.out.plan.entries.size(); ++i)
    EXPECT_EQ(std::string(b.out.plan.entries[i].rec.text_view()), from_sites[i]) << b.out.plan.entries[i].num;
}

TEST(ObjectBodies, RootListsAllPagesOtherNodesEmpty) {
  // The root lists every page and every page names the root as its parent,
  // whichever node held it; the other nodes stay, empty, so that a reference
  // to them still names a page tree node. Listing all pages in every node
  // would make the output grow with nodes times pages.
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 3 >>"},
                     {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 6 0 R] /Count 2 >>"},
                     {4, "<< /Type /Page /Parent 3 0 R /Resources << >> >>"},
                     {5, "<< /Type /Page /Parent\n2 0 R /Resources << >> >>"},
                     {6, "<< /Type /Page /Resources << /X 3 0 R >> /Parent 3  0\nR/Rotate 90 >>"}},
                    "<< /Root 1 0 R >>"));
  const std::string root = b.num(2) + " 0 R";
  EXPECT_EQ(b.text_of_old(2), b.num(2) + " 0 obj\n<< /Type /Pages /Kids [ " + b.num(4) + " 0 R " +
                                  b.num(6) + " 0 R " + b.num(5) + " 0 R ] /Count 3 >>\nendobj\n");
  EXPECT_EQ(b.text_of_old(3), b.num(3) + " 0 obj\n<< /Type /Pages /Kids [ ] /Count 0 >>\nendobj\n");
  EXPECT_EQ(b.text_of_old(4),
            b.num(4) + " 0 obj\n<< /Type /Page /Parent " + root + " /Resources << >> >>\nendobj\n");
  EXPECT_EQ(b.text_of_old(5),
            b.num(5) + " 0 obj\n<< /Type /Page /Parent\n" + root + " /Resources << >> >>\nendobj\n");
  // Only the top-level /Parent changes; other references to the node are
  // renumbered as usual.
  EXPECT_EQ(b.text_of_old(6), b.num(6) + " 0 obj\n<< /Type /Page /Resources << /X " + b.num(3) +
                                  " 0 R >> /Parent " + root + "/Rotate 90 >>\nendobj\n");
}

TEST(ObjectBodies, InheritedPageAttributesInlined) {
  // The flattened tree would lose the nodes' /MediaBox, /CropBox and /Rotate:
  // pages that rely on them get them written in, after /Resources, values
  // renumbered. The intermediate node's /Rotate is a name, so the root's 90
  // is the nearest usable one. The /MediaBox inside the annotation is not the
  // page's own.
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 2 /MediaBox [0 0 595 842] "
                         "/Rotate 90 /Resources << /Font << /F1 9 0 R >> >> >>"},
                     {3, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R 5 0 R] /Count 2 "
                         "/CropBox 7 0 R /Rotate /Bogus >>"},
                     {4, "<< /Type /Page /Parent 3 0 R /Annots [<< /MediaBox [1 1 1 1] >>] >>"},
                     {5, "<< /Type /Page /Parent 3 0 R /MediaBox [0 0 100 100] /Resources << >> "
                         "/Rotate 0 >>"},
                     {7, "[10 10 500 800]"},
                     {9, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
                    "<< /Root 1 0 R >>"));
  EXPECT_EQ(b.text_of_old(4),
            b.num(4) + " 0 obj\n<< /Type /Page /Parent " + b.num(2) +
                " 0 R /Annots [<< /MediaBox [1 1 1 1] >>]  /Resources << /Font << /F1 " + b.num(9) +
                " 0 R >> >> /MediaBox [0 0 595 842] /CropBox " + b.num(7) +
                " 0 R /Rotate 90 >>\nendobj\n");
  EXPECT_EQ(b.text_of_old(5), b.num(5) + " 0 obj\n<< /Type /Page /Parent " + b.num(2) +
                                  " 0 R /MediaBox [0 0 100 100] /Resources << >> /Rotate 0  /CropBox " +
                                  b.num(7) + " 0 R >>\nendobj\n");
}

TEST(ObjectBodies, CatalogKeepsItsEntries) {
  // Outlines, names, the open action and the rest survive, in input order,
  // renumbered; duplicates stay; "%" in a value is copied as it stands.
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Outlines 5 0 R /Pages 2 0 R /PageMode /UseOutlines\n"
                         "/Names << /Dests 6 0 R >> /Lang (100%s %n\\)) /OpenAction [3 0 R /Fit] "
                         "/Dup 1 /Dup 2 /Gone 99 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>"},
                     {5, "<< /Type /Outlines /Count 0 >>"},
                     {6, "<< /Names [] >>"}},
                    "<< /Root 1 0 R >>"));
  EXPECT_EQ(b.text_of_old(1),
            b.num(1) + " 0 obj\n<< /Type /Catalog /Pages " + b.num(2) + " 0 R /Outlines " +
                b.num(5) + " 0 R /PageMode /UseOutlines /Names << /Dests " + b.num(6) +
                " 0 R >> /Lang (100%s %n\\)) /OpenAction [" + b.num(3) +
                " 0 R /Fit] /Dup 1 /Dup 2 /Gone null >>\nendobj\n");
}

TEST(ObjectBodies, CatalogThatCannotBeSplitIsMinimal) {
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R /Odd bogus >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /Resources << >> >>"}},
                    "<< /Root 1 0 R >>"));
  EXPECT_EQ(b.text_of_old(1),
            b.num(1) + " 0 obj\n<< /Type /Catalog /Pages " + b.num(2) + " 0 R >>\nendobj\n");
}

TEST(ObjectBodies, EndOfLineBeforeEndstreamKept) {
  // A /Length that counts the end-of-line still lines up in the output; one
  // that runs into "endstream" is wrong, and the data's own length is written.
  struct row {
    const char *before_endstream, *written, *length;
  } rows[] = {{"\r\n", "\r\n", "5"}, {"\n", "\n", "5"}, {"\r", "\r", "5"}, {"", "\n", "4"}};
  for (const auto &r : rows) {
    std::string contents = std::string("<< /Length 5 >>\nstream\nq Q ") + r.before_endstream +
                           "endstream";
    built b;
    build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"},
                       {4, contents}},
                      "<< /Root 1 0 R >>"));
    EXPECT_EQ(b.text_of_old(4), b.num(4) + " 0 obj\n<< /Length " + r.length + " >>\nstream\nq Q " +
                                    r.written + "endstream\nendobj\n")
        << "case " << static_cast<int>(&r - rows);
  }
}

TEST(ObjectBodies, WrongLengthsAreStated) {
  // The data runs from the end-of-line after "stream" to the one before
  // "endstream"; the output's /Length says so where the input's did not. A
  // length object that a wrong /Length names takes the data's length (its
  // references stay); one that streams of two lengths share is left, and
  // those streams state theirs directly.
  struct row {
    const char *what, *dict, *written;
    long length_num;            // the length object the /Length names, or 0
    const char *length_object;  // what it holds in the output
  } rows[] = {
      {"right", "<< /Length 3 >>", "<< /Length 3 >>", 0, nullptr},
      {"-5", "<< /Length -5 >>", "<< /Length 3 >>", 0, nullptr},
      {"past the data", "<< /Length 300 /Filter /AHx >>", "<< /Length 3 /Filter /AHx >>", 0, nullptr},
      {"one short", "<< /Length 2 >>", "<< /Length 3 >>", 0, nullptr},
      {"missing", "<< /Filter /AHx >>", "<< /Filter /AHx  /Length 3 >>", 0, nullptr},
      {"no value", "<< /Length >>", "<< /Length 3 >>", 0, nullptr},
      {"a name", "<< /Length /L >>", "<< /Length 3 >>", 0, nullptr},
      {"indirect, right", "<< /Length 6 0 R >>", "<< /Length # 0 R >>", 6, "3"},
      {"indirect, wrong", "<< /Length 8 0 R >>", "<< /Length # 0 R >>", 8, "3"},
      {"indirect, shared with a stream of another length", "<< /Length 9 0 R >>", "<< /Length 3 >>", 9, "7"},
  };
  for (const row &r : rows) {
    SCOPED_TRACE(r.what);
    built b;
    build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                       {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                       {3, "<< /Type /Page /Parent 2 0 R /Contents [4 0 R 5 0 R] /Resources << >> >>"},
                       {4, std::string(r.dict) + "\nstream\nq Q\nendstream"},
                       {5, "<< /Length 9 0 R >>\nstream\n0 g 0 G\nendstream"},
                       {6, "3"},
                       {8, "7"},
                       {9, "7"}},
                      "<< /Root 1 0 R >>"));
    std::string dict = r.written;
    if (const auto at = dict.find('#'); at != std::string::npos) dict.replace(at, 1, b.num(r.length_num));
    EXPECT_EQ(b.text_of_old(4), b.num(4) + " 0 obj\n" + dict + "\nstream\nq Q\nendstream\nendobj\n");
    EXPECT_EQ(b.text_of_old(5), b.num(5) + " 0 obj\n<< /Length " + b.num(9) +
                                    " 0 R >>\nstream\n0 g 0 G\nendstream\nendobj\n");
    if (r.length_num)
      EXPECT_EQ(b.text_of_old(r.length_num), b.num(r.length_num) + " 0 obj\n" + r.length_object + "\nendobj\n");
  }

  // A wrong /Length whose length object no other stream shares: the object
  // takes the data's length.
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << >> >>"},
                     {4, "<< /Length 9 0 R >>\nstream\nq Q\nendstream"},
                     {9, "  7 % seven\n"}},
                    "<< /Root 1 0 R >>"));
  EXPECT_EQ(b.text_of_old(4), b.num(4) + " 0 obj\n<< /Length " + b.num(9) + " 0 R >>\nstream\nq Q\nendstream\nendobj\n");
  EXPECT_EQ(b.text_of_old(9), b.num(9) + " 0 obj\n3\nendobj\n");
}

TEST(ObjectBodies, PageDictionaryNotAtTheEndOfItsText) {
  // Text after the page dictionary's ">>" (a comment here) must not cost the
  // dictionary its closing bytes: the inherited entries go before the ">>".
  built b;
  build(b, make_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                     {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 /Rotate 180 >>"},
                     {3, "<< /Type /Page /Parent 2 0 R /Resources << >> >> % note"}},
                    "<< /Root 1 0 R >>"));
  EXPECT_EQ(b.text_of_old(3), b.num(3) + " 0 obj\n<< /Type /Page /Parent " + b.num(2) +
                                  " 0 R /Resources << >>  /Rotate 180 >> % note\nendobj\n");
}

TEST(ObjectBodies, ObjectWithoutText) {
  // An entry whose text could not be kept: header, an empty line, endobj.
  run_state run;
  hand_table(run,
             {{1, {}, f_catalog, "<< /Type /Catalog /Pages 2 0 R >>"},
              {2, {}, f_pages, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
              {3, {0}, f_page, "<< /Type /Page /Parent 2 0 R /Resources << >> >>"},
              {4, {}}},
             {3}, 1, 2);
  run.table.entries[3].text.reset();
  run.table.entries[3].text_len = 0;
  planned out;
  ASSERT_TRUE(plan_document(run, out));
  build_object_texts(run, out.plan);
  EXPECT_EQ(out.plan.new_num[4], 2);
  EXPECT_EQ(out.rec(2).text_view(), "2 0 obj\n\nendobj\n");
}
