// Object streams in the output: each holds the objects of one part of the
// linearized file only, and every compressed object's cross-reference entry
// names its stream and its place in it. The file is read back here with
// zlib and a reader of its own, not with the library's readers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "analyze/analyze_document.h"
#include "analyze/merge_resources.h"
#include "analyze/run_state.h"
#include "support/test_support.h"
#include "write/file_layout.h"
#include "write/hint_stream.h"
#include "write/object_bodies.h"
#include "write/object_streams.h"
#include "write/output_plan.h"
#include "write/page_groups.h"
#include "write/stream_compression.h"
#include "write/write_output.h"

using namespace quire;
using namespace quire_test;

namespace {

// A run's stages, as the optimizer calls them, keeping the plan.
struct built {
  run_state run;
  output_plan plan;
  file_layout lay;
  std::string bytes;
};

std::unique_ptr<built> build(const std::string &in, const std::string &out, object_stream_mode mode) {
  auto b = std::make_unique<built>();
  b->run.input_path = in.c_str();
  b->run.output_path = out.c_str();
  b->run.options.object_streams = mode;
  if (!analyze_document(b->run)) return nullptr;
  if (uses_object_streams(b->run)) merge_identical_resources(b->run);
  {
    page_classes groups;
    if (!build_page_groups(b->run, groups)) return nullptr;
    make_output_plan(b->run, groups, b->plan);
  }
  build_object_texts(b->run, b->plan);
  compress_unfiltered_streams(b->run, b->plan);
  build_object_streams(b->plan);
  plan_layout(b->run, b->plan, b->lay);
  if (!build_hint_stream(b->run, b->plan, b->lay.h0) || !finish_layout(b->run, b->plan, b->lay)) return nullptr;
  if (!write_output(out.c_str(), b->plan, b->lay)) return nullptr;
  b->bytes = read_file(out);
  return b;
}

// --- An independent reader of the written file. ---

long long int_after(const std::string &dict, const std::string &key) {
  std::smatch m;
  if (!std::regex_search(dict, m, std::regex(key + R"(\s+(\d+))"))) return -1;
  return std::stoll(m[1]);
}

std::vector<long long> ints_in(const std::string &dict, const std::string &key) {
  std::smatch m;
  std::vector<long long> v;
  if (!std::regex_search(dict, m, std::regex(key + R"(\s*\[([^\]]*)\])"))) return v;
  std::string list = m[1];
  std::regex num(R"(\d+)");
  for (auto it = std::sregex_iterator(list.begin(), list.end(), num); it != std::sregex_iterator(); ++it)
    v.push_back(std::stoll(it->str()));
  return v;
}

struct stream_obj {
  std::string dict;
  std::string data;  // decoded
};

std::string inflate_all(const std::string &z) {
  std::string out(z.size() * 8 + 4096, '\0');
  for (;;) {
    uLongf len = out.size();
    int r = uncompress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(z.data()),
                       z.size());
    if (r == Z_OK) {
      out.resize(len);
      return out;
    }
    if (r != Z_BUF_ERROR) return "";
    out.resize(out.size() * 4);
  }
}

// The stream object that starts at offset: its dictionary and its data,
// inflated and, for /Predictor 12, with the up filter undone.
bool read_stream(const std::string &file, long long offset, long long num, stream_obj &s) {
  const std::string head = std::to_string(num) + " 0 obj\n";
  if (offset < 0 || file.compare(static_cast<std::size_t>(offset), head.size(), head) != 0) return false;
  const std::size_t start = static_cast<std::size_t>(offset) + head.size();
  const std::size_t at = file.find(">>\nstream\n", start);
  if (at == std::string::npos) return false;
  s.dict = file.substr(start, at + 2 - start);
  const long long len = int_after(s.dict, "/Length");
  if (len < 0) return false;
  std::string raw = file.substr(at + 10, static_cast<std::size_t>(len));
  s.data = s.dict.find("/FlateDecode") != std::string::npos ? inflate_all(raw) : raw;
  if (int_after(s.dict, "/Predictor") == 12) {
    const auto columns = static_cast<std::size_t>(int_after(s.dict, "/Columns"));
    std::string rows, prev(columns, '\0');
    for (std::size_t r = 0; r + columns + 1 <= s.data.size(); r += columns + 1) {
      if (s.data[r] != 2) return false;
      for (std::size_t c = 0; c < columns; ++c) prev[c] = static_cast<char>(prev[c] + s.data[r + 1 + c]);
      rows += prev;
    }
    s.data = rows;
  }
  return true;
}

struct xref_row {
  int type = 0;
  unsigned long long f2 = 0, f3 = 0;
};

// The rows of a cross-reference stream, by object number.
void read_rows(const stream_obj &s, std::map<long long, xref_row> &rows) {
  std::vector<long long> w = ints_in(s.dict, "/W");
  ASSERT_EQ(w.size(), 3u) << s.dict;
  std::vector<long long> index = ints_in(s.dict, "/Index");
  if (index.empty()) index = {0, int_after(s.dict, "/Size")};
  const std::size_t row_size = static_cast<std::size_t>(w[0] + w[1] + w[2]);
  std::size_t at = 0;
  auto field = [&](long long width) {
    unsigned long long v = 0;
    for (long long i = 0; i < width; ++i) v = v << 8 | static_cast<unsigned char>(s.data[at++]);
    return v;
  };
  for (std::size_t i = 0; i + 1 < index.size(); i += 2)
    for (long long n = index[i]; n < index[i] + index[i + 1]; ++n) {
      ASSERT_LE(at + row_size, s.data.size());
      xref_row r;
      r.type = w[0] ? static_cast<int>(field(w[0])) : 1;
      r.f2 = field(w[1]);
      r.f3 = field(w[2]);
      rows[n] = r;
    }
}

// The numbers an object stream's index lists, in order.
std::vector<long long> stream_index(const stream_obj &s) {
  const long long n = int_after(s.dict, "/N"), first = int_after(s.dict, "/First");
  std::vector<long long> nums;
  std::regex pair(R"((\d+)\s+(\d+))");
  const std::string region = s.data.substr(0, static_cast<std::size_t>(first));
  for (auto it = std::sregex_iterator(region.begin(), region.end(), pair);
       it != std::sregex_iterator() && static_cast<long long>(nums.size()) < n; ++it)
    nums.push_back(std::stoll((*it)[1]));
  return nums;
}

// Checks a written file and its plan: the two cross-reference streams, each
// compressed object's row, and that every object stream holds objects of its
// own part only, right behind it in the plan.
void expect_consistent(const built &b) {
  const std::string &file = b.bytes;
  const output_plan &plan = b.plan;
  ASSERT_TRUE(plan.object_stream_layout);
  EXPECT_EQ(file.compare(0, 8, "%PDF-1.5") >= 0, true) << file.substr(0, 8);

  // The first-page cross-reference stream right after the linearization
  // dictionary, its /Prev naming the main one; the last startxref names the first.
  std::map<long long, xref_row> rows;
  stream_obj first, main;
  ASSERT_TRUE(read_stream(file, first_xref_pos, plan.entries[1].num, first));
  EXPECT_EQ(ints_in(first.dict, "/Index"), (std::vector<long long>{plan.lin_num, plan.total_size - plan.lin_num}));
  const long long prev = int_after(first.dict, "/Prev");
  ASSERT_TRUE(read_stream(file, prev, plan.entries.back().num, main));
  EXPECT_EQ(ints_in(main.dict, "/Index"), std::vector<long long>{});
  EXPECT_EQ(file.substr(file.rfind("startxref")), "startxref\n271\n%%EOF\n");
  read_rows(first, rows);
  read_rows(main, rows);
  EXPECT_EQ(static_cast<long long>(rows.size()), plan.total_size);
  // Field 2 as narrow as the offsets allow.
  std::vector<long long> w = ints_in(main.dict, "/W");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_LT(prev >> (8 * (w[1] - 1)), 256);
  EXPECT_GE(prev >> (8 * (w[1] - 1)), w[1] == 1 ? 0 : 1);

  std::map<long long, stream_obj> streams;
  std::size_t compressed = 0;
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &e = plan.entries[i];
    const xref_row &r = rows[e.num];
    if (!e.compressed()) {
      EXPECT_EQ(r.type, 1) << e.num;
      const std::string head = std::to_string(e.num) + " 0 obj";
      EXPECT_EQ(file.compare(r.f2, head.size(), head), 0) << e.num;
    }
    if (e.kind != entry_kind::object_stream) continue;
    stream_obj &s = streams[e.num];
    ASSERT_TRUE(read_stream(file, static_cast<long long>(r.f2), e.num, s)) << e.num;
    EXPECT_NE(s.dict.find("/Type/ObjStm"), std::string::npos);
    const std::vector<long long> index = stream_index(s);
    ASSERT_EQ(static_cast<std::int32_t>(index.size()), e.members) << e.num;
    for (std::int32_t k = 0; k < e.members; ++k) {
      const plan_entry &m = plan.entries[i + 1 + static_cast<std::size_t>(k)];
      ++compressed;
      // One part: the stream's part and page.
      EXPECT_TRUE(m.compressed());
      EXPECT_EQ(m.container, static_cast<std::int32_t>(i));
      EXPECT_EQ(m.part, e.part) << m.num;
      EXPECT_EQ(m.page, e.page) << m.num;
      // Its row names this stream and its place in the stream's index.
      const xref_row &mr = rows[m.num];
      EXPECT_EQ(mr.type, 2) << m.num;
      EXPECT_EQ(mr.f2, static_cast<unsigned long long>(e.num)) << m.num;
      EXPECT_EQ(mr.f3, static_cast<unsigned long long>(k)) << m.num;
      EXPECT_EQ(index[static_cast<std::size_t>(k)], m.num);
      // The pages that use it are the part's.
      if (!m.source) continue;
      const std::vector<std::int32_t> &used = m.source->used_by;
      if (e.part == file_part::later_page) EXPECT_EQ(used, std::vector<std::int32_t>{e.page}) << m.num;
      if (e.part == file_part::shared) {
        EXPECT_GE(used.size(), 2u) << m.num;
        for (std::int32_t p : used) EXPECT_GE(p, 1) << m.num;
      }
      if (e.part == file_part::first_page)
        EXPECT_NE(std::find(used.begin(), used.end(), 0), used.end()) << m.num;
    }
  }
  // Every type-2 row is one of those.
  std::size_t type2 = 0;
  for (const auto &[n, r] : rows) type2 += r.type == 2;
  EXPECT_EQ(type2, compressed);
  EXPECT_GT(compressed, 0u);
}

// A document of many pages, each with links of its own, two fonts all pages
// share, an outline, and a form: objects for object streams in every part.
std::string many_parts_pdf(int pages) {
  std::string s = "%PDF-1.4\n";
  auto obj = [&s](long n, const std::string &body) { s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; };
  std::string kids;
  const long first_page = 20;
  for (int i = 0; i < pages; ++i) kids += std::to_string(first_page + 4 * i) + " 0 R ";
  obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines 5 0 R /AcroForm << /Fields [8 0 R] >> >>");
  obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  obj(3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  obj(4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>");
  obj(5, "<< /Type /Outlines /First 6 0 R /Last 7 0 R /Count 2 >>");
  obj(6, "<< /Title (The beginning of the document) /Parent 5 0 R /Next 7 0 R /Dest [20 0 R /Fit] >>");
  obj(7, "<< /Title (The end of the document, at its last page) /Parent 5 0 R /Prev 6 0 R /Dest [" +
             std::to_string(first_page + 4 * (pages - 1)) + " 0 R /Fit] >>");
  obj(8, "<< /FT /Tx /T (name) /V (a value with a string \\(endobj\\) in it) /Rect [0 0 10 10] >>");
  obj(9, "<< /Producer (a string that says endobj) >>");
  for (int i = 0; i < pages; ++i) {
    const long p = first_page + 4 * i;
    const std::string data = "BT /F1 12 Tf 20 20 Td (page " + std::to_string(i + 1) + ") Tj /F2 9 Tf (x) Tj ET";
    obj(p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(p + 1) +
               " 0 R /Resources << /Font << /F1 3 0 R /F2 4 0 R >> >> /Annots [" + std::to_string(p + 2) + " 0 R " +
               std::to_string(p + 3) + " 0 R] >>");
    obj(p + 1, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    for (int a = 2; a <= 3; ++a)
      obj(p + a, "<< /Type /Annot /Subtype /Link /Rect [10 " + std::to_string(10 * a) + " 90 " +
                     std::to_string(10 * a + 8) + "] /Border [0 0 0] /P " + std::to_string(p) + " 0 R /Dest [" +
                     std::to_string(first_page + 4 * ((i + a) % pages)) +
                     " 0 R /XYZ 0 200 0] /Contents (A link to another page of this document) >>");
  }
  s += "trailer\n<< /Root 1 0 R /Info 9 0 R >>\n%%EOF\n";
  return s;
}

TEST(ObjectStreamLayout, EachStreamHoldsOnePartAndItsRowsPointIntoIt) {
  temp_dir dir;
  for (int pages : {1, 3, 40}) {
    SCOPED_TRACE(pages);
    const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
    write_file(in, many_parts_pdf(pages));
    auto b = build(in, out, object_stream_mode::always);
    ASSERT_TRUE(b);
    expect_consistent(*b);
    // What cannot stand in a stream stays a plain object: streams, pages,
    // the catalog, texts that hold "endobj".
    for (const plan_entry &e : b->plan.entries) {
      if (!e.source || !e.compressed()) continue;
      EXPECT_FALSE(e.source->has_stream || e.source->is_page || e.source->is_catalog) << e.old_num;
      EXPECT_NE(e.old_num, 8);
      EXPECT_NE(e.old_num, 9);
    }
    if (pages == 40) {
      // Later pages have streams of their own.
      std::set<std::int32_t> pages_with_streams;
      for (const plan_entry &e : b->plan.entries)
        if (e.kind == entry_kind::object_stream && e.part == file_part::later_page) pages_with_streams.insert(e.page);
      EXPECT_EQ(pages_with_streams.size(), 39u);
    }
  }
}

// Pages whose /Resources are objects of the same text get one object of that
// text, in the part of the pages that use it; the classic layout keeps them
// apart.
TEST(ObjectStreamLayout, PagesWithIdenticalResourcesShareOneObject) {
  const std::string a = "<< /Font << /F1 3 0 R >> /ProcSet [ /PDF /Text ] >>";
  const std::string b = "<< /Font << /F1 3 0 R /F2 4 0 R >> /ProcSet [ /PDF /Text ] >>";
  const std::vector<std::string> texts = {a, b, a, a, b, a + " "};
  std::string s = "%PDF-1.4\n";
  auto obj = [&s](long n, const std::string &body) { s += std::to_string(n) + " 0 obj\n" + body + "\nendobj\n"; };
  std::string kids;
  for (std::size_t i = 0; i < texts.size(); ++i) kids += std::to_string(10 + 3 * i) + " 0 R ";
  obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  obj(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(texts.size()) + " >>");
  // Fonts of some weight, so that parts have object streams.
  for (long f : {3, 4})
    obj(f, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-BoldOblique /Encoding /WinAnsiEncoding /Name /F" +
               std::to_string(f) + " /FirstChar 32 /LastChar 126 /Widths [ 278 278 355 556 556 889 667 191 333 ] >>");
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const long p = 10 + 3 * static_cast<long>(i);
    const std::string data = "BT /F1 12 Tf 20 20 Td (page " + std::to_string(i + 1) + ") Tj ET";
    obj(p, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(p + 1) +
               " 0 R /Resources " + std::to_string(p + 2) + " 0 R >>");
    obj(p + 1, "<< /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
    obj(p + 2, texts[i]);
  }
  s += "trailer\n<< /Root 1 0 R >>\n%%EOF\n";
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  write_file(in, s);
  for (auto mode : {object_stream_mode::always, object_stream_mode::never}) {
    SCOPED_TRACE(static_cast<int>(mode));
    auto built = build(in, out, mode);
    ASSERT_TRUE(built);
    const output_plan &plan = built->plan;
    auto res = [](std::size_t i) { return 12 + 3 * static_cast<std::int64_t>(i); };
    std::set<std::int32_t> nums;
    std::size_t written = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) nums.insert(plan.new_number(res(i)));
    for (const plan_entry &e : plan.entries)
      for (std::size_t i = 0; i < texts.size(); ++i) written += e.old_num == res(i);
    // Every page names the number its resources were given.
    const std::regex named(R"(/Resources (\d+) 0 R)");
    std::set<std::int32_t> in_file;
    for (auto it = std::sregex_iterator(built->bytes.begin(), built->bytes.end(), named); it != std::sregex_iterator(); ++it)
      in_file.insert(std::stoi((*it)[1]));
    EXPECT_EQ(in_file, nums);
    if (mode == object_stream_mode::never) {
      EXPECT_EQ(nums.size(), texts.size());
      EXPECT_EQ(written, texts.size());
      continue;
    }
    expect_consistent(*built);
    // a with the first page, b shared by two later pages; a text that differs
    // by one blank is an object of its own.
    EXPECT_EQ(nums.size(), 3u);
    EXPECT_EQ(written, 3u);
    EXPECT_EQ(plan.new_number(res(0)), plan.new_number(res(2)));
    EXPECT_EQ(plan.new_number(res(0)), plan.new_number(res(3)));
    EXPECT_EQ(plan.new_number(res(1)), plan.new_number(res(4)));
    EXPECT_NE(plan.new_number(res(0)), plan.new_number(res(5)));
    EXPECT_EQ(plan.at(plan.new_number(res(0)))->part, file_part::first_page);
    EXPECT_EQ(plan.at(plan.new_number(res(1)))->part, file_part::shared);
    EXPECT_EQ(plan.at(plan.new_number(res(5)))->part, file_part::later_page);
    if (tool_available("qpdf")) {
      auto lin = run_command("qpdf --check-linearization " + shell_quote(out), true);
      EXPECT_NE(lin.out.find("no linearization errors"), std::string::npos) << lin.out;
      EXPECT_EQ(lin.out.find("WARNING"), std::string::npos) << lin.out;
    }
  }
}

// The corpus files with object streams, in the default mode.
TEST(ObjectStreamLayout, CorpusFilesWithObjectStreams) {
  std::size_t seen = 0;
  temp_dir dir;
  for (const manifest_row &row : corpus_manifest()) {
    if (row.at("objstm") != "yes" || row.at("encrypted") == "yes") continue;
    SCOPED_TRACE(row.at("file"));
    const std::string in = corpus_dir() + "/" + row.at("file"), out = dir.file("out.pdf");
    auto b = build(in, out, object_stream_mode::automatic);
    ASSERT_TRUE(b);
    expect_consistent(*b);
    ++seen;
  }
  if (seen == 0) GTEST_SKIP() << "no corpus";
}

}  // namespace
