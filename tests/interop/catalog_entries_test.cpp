// Linearized layout of documents whose catalog has entries beyond /Type and
// /Pages: outlines, forms, an open action, name trees, structure trees and
// threads. Each output is read back here (the outline hint table against the
// objects it describes, the document-level objects in the first-page
// section) and, when qpdf is installed, must pass its linearization check
// without a warning.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

// A document of n pages: catalog 1 with the given entries, page tree root 2,
// page i (0-based) is object 3 + i with contents 20 + i, and uses font 40 on
// even pages, 41 on odd ones; page_entries[i] is added to page i. extra holds
// further objects (number, text between "obj" and "endobj"). Written with a
// correct cross-reference table, so that the input itself is clean.
std::string document(int n, const std::string &catalog_entries,
                     const std::map<int, std::string> &page_entries,
                     std::vector<std::pair<int, std::string>> extra) {
  std::vector<std::pair<int, std::string>> objs;
  objs.push_back({1, "<< /Type /Catalog /Pages 2 0 R " + catalog_entries + " >>"});
  std::string kids;
  for (int i = 0; i < n; ++i) kids += std::to_string(3 + i) + " 0 R ";
  objs.push_back({2, "<< /Type /Pages /Kids [ " + kids + "] /Count " + std::to_string(n) +
                         " /MediaBox [0 0 300 300] >>"});
  for (int i = 0; i < n; ++i) {
    auto it = page_entries.find(i);
    objs.push_back({3 + i, "<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(20 + i) +
                               " 0 R /Resources << /Font << /F1 " + std::to_string(40 + i % 2) +
                               " 0 R >> >> " + (it == page_entries.end() ? "" : it->second) +
                               " >>"});
    std::string data = "BT /F1 24 Tf 30 150 Td (page " + std::to_string(i + 1) + ") Tj ET";
    objs.push_back({20 + i, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data +
                                "\nendstream"});
  }
  objs.push_back({40, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"});
  objs.push_back({41, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman >>"});
  objs.insert(objs.end(), extra.begin(), extra.end());
  std::sort(objs.begin(), objs.end());

  std::string s = "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n";
  std::map<int, std::size_t> at;
  for (const auto &[num, body] : objs) {
    at[num] = s.size();
    s += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  }
  const int size = objs.back().first + 1;
  const std::size_t xref = s.size();
  s += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
  for (int k = 1; k < size; ++k) {
    char e[21];
    if (at.count(k))
      std::snprintf(e, sizeof e, "%010zu 00000 n \n", at[k]);
    else
      std::snprintf(e, sizeof e, "0000000000 65535 f \n");
    s += e;
  }
  s += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" +
       std::to_string(xref) + "\n%%EOF\n";
  return s;
}

// An /Outlines dictionary (object root) and one item per entry of dests,
// chained by /Next; item k is object root + 1 + k and carries dests[k].
std::vector<std::pair<int, std::string>> outlines(int root, const std::vector<std::string> &dests) {
  const int n = static_cast<int>(dests.size());
  auto ref = [](int k) { return std::to_string(k) + " 0 R"; };
  std::vector<std::pair<int, std::string>> objs = {
      {root, "<< /Type /Outlines /First " + ref(root + 1) + " /Last " + ref(root + n) +
                 " /Count " + std::to_string(n) + " >>"}};
  for (int k = 0; k < n; ++k) {
    std::string t = "<< /Title (Item " + std::to_string(k) + ") /Parent " + ref(root);
    if (k > 0) t += " /Prev " + ref(root + k);
    if (k + 1 < n) t += " /Next " + ref(root + k + 2);
    objs.push_back({root + 1 + k, t + " " + dests[static_cast<std::size_t>(k)] + " >>"});
  }
  return objs;
}

std::string link(const std::string &action) {
  return "<< /Type /Annot /Subtype /Link /Rect [0 0 20 20] /Border [0 0 0] " + action + " >>";
}

// What a linearized file says about itself, read back from its bytes.
struct read_back {
  std::map<long, long> offset;  // object number -> offset, both sections
  long first_section_first = 0, first_section_count = 0;
  long hint_offset = 0, hint_length = 0, e = 0;
  std::vector<unsigned char> hints;  // the inflated hint data
  long s = -1, o = -1;              // /S and /O of the hint stream

  long field(std::size_t at) const {
    long v = 0;
    for (std::size_t i = 0; i < 4; ++i) v = (v << 8) | hints.at(at + i);
    return v;
  }
};

long number_after(const std::string &text, const std::string &key) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(key + R"(\s+(\d+))"))) return -1;
  return std::stol(m[1]);
}

read_back read_linearized(const std::string &file) {
  read_back r;
  const std::string dict = file.substr(0, file.find("endobj"));
  std::smatch m;
  if (std::regex_search(dict, m, std::regex(R"(/H \[ (\d+) (\d+) \])"))) {
    r.hint_offset = std::stol(m[1]);
    r.hint_length = std::stol(m[2]);
  }
  r.e = number_after(dict, "/E");

  // Both cross-reference sections.
  for (std::size_t at = file.find("\nxref\n"); at != std::string::npos;
       at = file.find("\nxref\n", at + 1)) {
    std::size_t line = at + 6;
    long first = std::stol(file.substr(line)), count = 0;
    std::size_t sp = file.find(' ', line);
    count = std::stol(file.substr(sp + 1));
    if (r.first_section_count == 0) {
      r.first_section_first = first;
      r.first_section_count = count;
    }
    std::size_t entry = file.find('\n', sp) + 1;
    for (long k = 0; k < count; ++k, entry += 20)
      if (file[entry + 17] == 'n') r.offset[first + k] = std::stol(file.substr(entry, 10));
  }

  // The hint stream.
  const std::string head = file.substr(static_cast<std::size_t>(r.hint_offset), 200);
  r.s = number_after(head, "/S");
  r.o = number_after(head, "/O");
  const long length = number_after(head, "/Length");
  const std::size_t data = static_cast<std::size_t>(r.hint_offset) + head.find("stream\n") + 7;
  r.hints.resize(1 << 16);
  uLongf out_len = static_cast<uLongf>(r.hints.size());
  if (uncompress(r.hints.data(), &out_len, reinterpret_cast<const Bytef *>(file.data() + data),
                 static_cast<uLong>(length)) != Z_OK)
    out_len = 0;
  r.hints.resize(out_len);
  return r;
}

// Object numbers whose text contains the pattern.
std::vector<long> objects_with(const std::string &file, const std::string &pattern) {
  std::vector<long> out;
  std::regex obj(R"((\d+) 0 obj\n)");
  for (auto it = std::sregex_iterator(file.begin(), file.end(), obj); it != std::sregex_iterator();
       ++it) {
    std::size_t body = static_cast<std::size_t>(it->position() + it->length());
    std::size_t end = file.find("endobj", body);
    if (file.substr(body, end - body).find(pattern) != std::string::npos)
      out.push_back(std::stol((*it)[1]));
  }
  return out;
}

// The outline hint table (ISO 32000-1, F.3.4) against the file: its first
// object is the /Outlines dictionary, and the group it describes is that many
// consecutive objects standing one after the other, its offset given as if
// the hint stream were not there.
void expect_outline_table_matches(const std::string &file, const read_back &r) {
  ASSERT_GT(r.o, 0) << "no /O in the hint stream dictionary";
  ASSERT_EQ(r.hints.size(), static_cast<std::size_t>(r.o) + 16) << "the outline table ends the hints";
  const long first = r.field(static_cast<std::size_t>(r.o));
  const long location = r.field(static_cast<std::size_t>(r.o) + 4);
  const long count = r.field(static_cast<std::size_t>(r.o) + 8);
  const long length = r.field(static_cast<std::size_t>(r.o) + 12);
  ASSERT_EQ(objects_with(file, "/Type /Outlines"), std::vector<long>{first});
  ASSERT_TRUE(r.offset.count(first));
  EXPECT_EQ(location, r.offset.at(first) - r.hint_length);
  // Every object but the first of the group follows the one before it.
  std::vector<long> starts;
  for (const auto &[num, off] : r.offset) starts.push_back(off);
  std::sort(starts.begin(), starts.end());
  long pos = r.offset.at(first);
  for (long k = 0; k < count; ++k) {
    ASSERT_TRUE(r.offset.count(first + k)) << first + k;
    EXPECT_EQ(r.offset.at(first + k), pos) << "object " << first + k << " out of the group";
    auto next = std::upper_bound(starts.begin(), starts.end(), pos);
    pos = next == starts.end()
              ? static_cast<long>(file.find("\nxref\n", static_cast<std::size_t>(pos)) + 1)
              : *next;
  }
  EXPECT_EQ(length, pos - r.offset.at(first));
}

// qpdf as a black box: no error, no linearization warning.
void expect_qpdf_clean(const std::string &path) {
  if (!tool_available("qpdf")) return;
  auto check = run_command("qpdf --check " + shell_quote(path), true);
  EXPECT_EQ(check.status, 0) << check.out;
  auto lin = run_command("qpdf --check-linearization " + shell_quote(path), true);
  EXPECT_EQ(lin.status, 0) << lin.out;
  EXPECT_EQ(lin.out.find("WARNING"), std::string::npos) << lin.out;
}

struct fixture_case {
  const char *name;
  std::string pdf;
  int outline_objects;          // objects of the outline hierarchy; -1: no outlines
  bool outlines_first_page;     // /PageMode /UseOutlines
  const char *document_level;   // a text that only document-level objects hold, or ""
};

std::vector<fixture_case> cases() {
  std::vector<fixture_case> v;

  // Outlines shown with the first page; item 0's action is also a link's
  // action on the first page, item 1's on page 3. The hierarchy is the
  // dictionary, three items and both actions.
  v.push_back({"use_outlines",
               document(3, "/Outlines 50 0 R /PageMode /UseOutlines",
                        {{0, "/Annots [ 60 0 R ]"}, {2, "/Annots [ 61 0 R ]"}},
                        [] {
                          auto o = outlines(50, {"/A 62 0 R", "/A 63 0 R", "/Dest [ 4 0 R /Fit ]"});
                          o.push_back({60, link("/A 62 0 R")});
                          o.push_back({61, link("/A 63 0 R")});
                          o.push_back({62, "<< /S /GoTo /D [ 4 0 R /Fit ] >>"});
                          o.push_back({63, "<< /S /URI /URI (https://example.org/) >>"});
                          return o;
                        }()),
               6, true, ""});

  // The same outlines among the other objects.
  v.push_back({"outlines",
               document(3, "/Outlines 50 0 R",
                        {{0, "/Annots [ 60 0 R ]"}, {2, "/Annots [ 61 0 R ]"}},
                        [] {
                          auto o = outlines(50, {"/A 62 0 R", "/A 63 0 R", "/Dest [ 4 0 R /Fit ]"});
                          o.push_back({60, link("/A 62 0 R")});
                          o.push_back({61, link("/A 63 0 R")});
                          o.push_back({62, "<< /S /GoTo /D [ 4 0 R /Fit ] >>"});
                          o.push_back({63, "<< /S /URI /URI (https://example.org/) >>"});
                          return o;
                        }()),
               6, false, ""});

  // A form whose text fields sit on pages 1, 2 and 3, each widget with its
  // appearance stream; the default resources name the first page's font.
  {
    std::vector<std::pair<int, std::string>> f;
    std::map<int, std::string> annots;
    std::string fields;
    for (int i = 0; i < 3; ++i) {
      const int w = 70 + i, ap = 80 + i;
      f.push_back({w, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (field" + std::to_string(i) +
                          ") /V (value " + std::to_string(i) + ") /Rect [50 50 250 80] /P " +
                          std::to_string(3 + i) + " 0 R /AP << /N " + std::to_string(ap) +
                          " 0 R >> /DA (/Helv 12 Tf 0 g) >>"});
      const std::string data = "/Tx BMC BT /Helv 12 Tf 2 10 Td (value) Tj ET EMC";
      f.push_back({ap, "<< /Type /XObject /Subtype /Form /BBox [0 0 200 30] /Resources << /Font "
                       "<< /Helv 40 0 R >> >> /Length " +
                           std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream"});
      annots[i] = "/Annots [ " + std::to_string(w) + " 0 R ]";
      fields += std::to_string(w) + " 0 R ";
    }
    f.push_back({90, "<< /Fields [ " + fields + "] /DR << /Font << /Helv 40 0 R >> >> /DA (/Helv 12 Tf 0 g) >>"});
    v.push_back({"acroform", document(3, "/AcroForm 90 0 R", annots, f), -1, false, "/Subtype /Widget"});
  }

  // An open action that shows page 3.
  v.push_back({"open_action",
               document(3, "/OpenAction 95 0 R", {},
                        {{95, "<< /S /GoTo /D [ 5 0 R /Fit ] /Next 96 0 R >>"},
                         {96, "<< /S /URI /URI (https://example.org/open) >>"}}),
               -1, false, "/URI (https://example.org/open)"});

  // Named destinations and a structure tree that reach page objects: the
  // destination 103 is also a link's on page 2, the structure tree's object
  // reference names the link annotation of page 2.
  v.push_back({"names_and_structure",
               document(3, "/Names 100 0 R /StructTreeRoot 110 0 R /MarkInfo << /Marked true >>",
                        {{1, "/Annots [ 104 0 R 116 0 R ] /StructParents 1"}},
                        {{100, "<< /Dests 101 0 R >>"},
                         {101, "<< /Names [ (first) 102 0 R (third) 103 0 R ] >>"},
                         {102, "[ 3 0 R /Fit ]"},
                         {103, "[ 5 0 R /Fit ]"},
                         {104, link("/Dest 103 0 R")},
                         {110, "<< /Type /StructTreeRoot /K 111 0 R /ParentTree 115 0 R >>"},
                         {111, "<< /Type /StructElem /S /Document /P 110 0 R /K [ 112 0 R 113 0 R ] >>"},
                         {112, "<< /Type /StructElem /S /P /P 111 0 R /Pg 3 0 R /K 0 >>"},
                         {113, "<< /Type /StructElem /S /Link /P 111 0 R /Pg 4 0 R /K << /Type /OBJR /Obj 116 0 R >> >>"},
                         {115, "<< /Nums [ 0 [ 112 0 R ] 1 [ 113 0 R ] ] >>"},
                         {116, link("/StructParent 2 /A << /S /URI /URI (https://example.org/s) >>")}}),
               -1, false, ""});

  // Article threads whose beads sit on pages 2 and 3.
  v.push_back({"threads",
               document(3, "/Threads [ 120 0 R ]", {{1, "/B [ 121 0 R ]"}, {2, "/B [ 122 0 R ]"}},
                        {{120, "<< /Type /Thread /F 121 0 R /I << /Title (thread) >> >>"},
                         {121, "<< /Type /Bead /T 120 0 R /N 122 0 R /V 122 0 R /P 4 0 R /R [0 0 100 100] >>"},
                         {122, "<< /Type /Bead /N 121 0 R /V 121 0 R /P 5 0 R /R [0 0 100 100] >>"}}),
               -1, false, "/Type /Bead"});

  // An outline item whose action is the open action: the action and the
  // action it chains to stay in the outline hierarchy.
  v.push_back({"outline_and_open_action",
               document(3, "/OpenAction 95 0 R /Outlines 50 0 R /PageMode /UseOutlines", {},
                        [] {
                          auto o = outlines(50, {"/A 95 0 R", "/Dest [ 5 0 R /Fit ]"});
                          o.push_back({95, "<< /S /GoTo /D [ 5 0 R /Fit ] /Next 96 0 R >>"});
                          o.push_back({96, "<< /S /URI /URI (https://example.org/open) >>"});
                          return o;
                        }()),
               5, true, ""});
  return v;
}

std::string case_name(const testing::TestParamInfo<fixture_case> &info) { return info.param.name; }

void PrintTo(const fixture_case &c, std::ostream *os) { *os << c.name; }

class CatalogEntries : public testing::TestWithParam<fixture_case> {};

}  // namespace

TEST_P(CatalogEntries, LinearizedLayoutIsExact) {
  const fixture_case &c = GetParam();
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, c.pdf);
  ASSERT_EQ(quire_optimize(in.c_str(), out.c_str()), 1) << quire_last_error();
  const std::string file = read_file(out);
  const read_back r = read_linearized(file);
  ASSERT_FALSE(r.hints.empty()) << "the hint stream does not inflate";

  if (c.outline_objects < 0) {
    EXPECT_EQ(r.o, -1) << "an outline hint table without outlines";
  } else {
    expect_outline_table_matches(file, r);
    EXPECT_EQ(r.field(static_cast<std::size_t>(r.o) + 8), c.outline_objects);
    // With /PageMode /UseOutlines the outlines follow the first page's page
    // object, inside the first page's part of the file.
    const long first = r.field(static_cast<std::size_t>(r.o));
    const long location = r.offset.at(first);
    if (c.outlines_first_page)
      EXPECT_LT(location, r.e);
    else
      EXPECT_GT(location, r.e);
  }

  // Document-level objects stand in the first-page section, between the
  // catalog and the hint stream.
  if (*c.document_level) {
    const auto nums = objects_with(file, c.document_level);
    ASSERT_FALSE(nums.empty());
    for (long n : nums) {
      EXPECT_GE(n, r.first_section_first) << n;
      EXPECT_LT(n, r.first_section_first + r.first_section_count) << n;
      EXPECT_LT(r.offset.at(n), r.hint_offset) << n;
    }
  }

  expect_qpdf_clean(out);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, CatalogEntries, testing::ValuesIn(cases()), case_name);
