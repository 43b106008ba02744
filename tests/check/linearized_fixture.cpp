/*
 * Writes a small PDF by hand, has the command linearize it through temporary files, and reads back
 * where the parts of the result stand, so that tests can spoil chosen bytes. read_facts() comes
 * before any change to the hints: decoded_hints() and replace_hints() find the hint stream by the
 * facts it returned. An edit decodes the hints, changes fields with bits_put() and compresses the
 * data back into the same room, which keeps the file's length and so the offsets written in it.
 */
#include "check/linearized_fixture.h"

#include <zlib.h>

#include <cstdio>
#include <regex>

#include "support/test_support.h"
#include "xref/object_at.h"
#include "xref/pdf_value.h"
#include "xref/read_xref.h"
#include "xref/stream_decode.h"

namespace quire_check_test {

namespace {

const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// The first match in head wins, and -1 stands for a key without a number. Blanks must follow the
// key, so "O" finds "/O 3" but passes over "/Outlines 20 0 R".
std::int64_t dict_number(const std::string &head, const char *key) {
  std::smatch m;
  if (!std::regex_search(head, m, std::regex(std::string("/") + key + "\\s+(\\d+)"))) return -1;
  return std::stoll(m[1]);
}

}  // namespace

std::string source_document(bool shared_font) {
  std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R /Outlines 20 0 R >>",
      "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R] /Count 4 /MediaBox [0 0 612 792] >>",
  };
  // Pages 3 to 6, each with a content stream 7 to 10; font 11 on every
  // page, font 12 on the last two.
  for (int p = 0; p < 4; ++p)
    objects.push_back("<< /Type /Page /Parent 2 0 R /Contents " + std::to_string(7 + p) +
                      " 0 R /Resources << /Font << /F1 11 0 R" + (p >= 2 && shared_font ? std::string(" /F2 12 0 R") : "") +
                      " >> >> >>");
  for (int p = 0; p < 4; ++p) {
    const std::string text = "BT /F1 24 Tf 72 720 Td (page " + std::to_string(p + 1) + ") Tj ET";
    // /Length counts the text alone, without the line ends after "stream" and before "endstream".
    objects.push_back("<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream");
  }
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  // Kept even when no page names it, so the numbers after it are the same with and without
  // shared_font.
  objects.push_back("<< /Type /Font /Subtype /Type1 /BaseFont /Courier >>");
  while (objects.size() < 19) objects.push_back("null");  // 13 to 19
  // An object's number is its place in the vector plus one; the nulls fill up to 19 so that this
  // one becomes 20, as the catalog and both items expect.
  objects.push_back("<< /Type /Outlines /First 21 0 R /Last 22 0 R /Count 2 >>");
  objects.push_back("<< /Title (One) /Parent 20 0 R /Next 22 0 R /Dest [3 0 R /Fit] >>");
  objects.push_back("<< /Title (Two) /Parent 20 0 R /Prev 21 0 R /Dest [5 0 R /Fit] >>");

  std::string pdf = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\n";
  std::vector<std::size_t> at;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is appended: its cross-reference entry must give the offset where
    // its number begins.
    at.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // One more than the objects, 23 for 22, because entry 0 heads the list of free objects.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t o : at) {
    char line[32];
    // Each entry must take exactly 20 bytes, blank and line end included, since readers reach
    // entry n by multiplication.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", o);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

std::string linearize(const std::string &pdf) {
  quire_test::temp_dir dir;
  quire_test::write_file(dir.file("in.pdf"), pdf);
  auto r = quire_test::run_command(quire_test::shell_quote(quire_test::cli_path()) + " optimize " +
                                   quire_test::shell_quote(dir.file("in.pdf")) + " " +
                                   quire_test::shell_quote(dir.file("out.pdf")));
  if (r.status != 0) return "";
  return quire_test::read_file(dir.file("out.pdf"));
}

layout_facts read_facts(const std::string &pdf) {
  layout_facts f;
  // The linearization dictionary must lie within these bytes; without a match std::stoll gets an
  // empty string and throws.
  const std::string head = pdf.substr(0, 1024);
  std::smatch m;
  std::regex_search(head, m, std::regex("(\\d+) 0 obj\\s*<<\\s*/Linearized"));
  f.lin_num = std::stoll(m[1]);
  std::regex_search(head, m, std::regex("/H \\[ (\\d+) (\\d+) \\]"));
  f.hint_offset = std::stoll(m[1]);
  f.hint_length = std::stoll(m[2]);
  f.first_page = dict_number(head, "O");
  f.first_end = dict_number(head, "E");
  f.main_xref = dict_number(head, "T");
  // The 1 steps over the line end to the "x" of xref. With no such line npos turns into -1 and the
  // field is 0.
  f.first_section = static_cast<std::int64_t>(pdf.find("\nxref\n")) + 1;

  const auto len = static_cast<std::int64_t>(pdf.size());
  const quire::indirect_object hint = quire::read_object_at(bytes(pdf), len, f.hint_offset);
  f.hint_num = hint.num;
  f.hint_data = hint.data_pos;
  f.hint_data_len = hint.data_len;
  const std::string hint_dict = pdf.substr(static_cast<std::size_t>(hint.value_pos),
                                           static_cast<std::size_t>(hint.value_end - hint.value_pos));
  // Searched in the hint stream's own dictionary, since /O means the first page in the
  // linearization dictionary but the outline table here.
  f.shared_at = dict_number(hint_dict, "S");
  f.outline_at = dict_number(hint_dict, "O");

  // The pages, in the order of the root's /Kids (a one-level tree here).
  const quire::xref_data x = quire::read_file_xref(bytes(pdf), len);
  // The blank after /Page keeps the /Pages node out.
  std::regex page("(\\d+) 0 obj\\s*<< /Type /Page ");
  for (auto it = std::sregex_iterator(pdf.begin(), pdf.end(), page); it != std::sregex_iterator(); ++it) {
    const std::int64_t num = std::stoll((*it)[1]);
    f.pages.push_back(num);
  }
  // With first page 20, the numbers 3, 4, 5, 20 become 20, 3, 4, 5. The first page compared with
  // itself gives false, as std::sort requires.
  std::sort(f.pages.begin(), f.pages.end(), [&](std::int64_t a, std::int64_t b) {
    // The first page first, the others in number order (their file order).
    if (a == f.first_page || b == f.first_page) return a == f.first_page && b != f.first_page;
    return a < b;
  });
  // Filled after the sort, so that page_offsets[i] belongs to pages[i].
  for (std::int64_t p : f.pages) f.page_offsets.push_back(quire::xref_find(x, p)->offset());
  return f;
}

std::string decoded_hints(const std::string &pdf, const layout_facts &f) {
  std::vector<unsigned char> out(1 << 16);
  // Goes in as the room in out, 65536 bytes, and comes back as the number of bytes decoded.
  uLongf n = out.size();
  uncompress(out.data(), &n, bytes(pdf) + f.hint_data, static_cast<uLong>(f.hint_data_len));
  return std::string(reinterpret_cast<const char *>(out.data()), n);
}

bool replace_hints(std::string &pdf, const layout_facts &f, const std::string &data) {
  std::vector<unsigned char> out(compressBound(data.size()));
  uLongf n = out.size();
  if (compress2(out.data(), &n, bytes(data), data.size(), 9) != Z_OK) return false;
  // Tested before the subtraction below, which is unsigned and would wrap; on false pdf is
  // unchanged.
  if (static_cast<std::int64_t>(n) > f.hint_data_len) return false;
  // The stream ends with the zlib data; what follows it up to /Length is
  // not read.
  std::string packed(reinterpret_cast<const char *>(out.data()), n);
  // With a /Length of 120 and 112 bytes of packed data, eight zero bytes follow, and /Length stays
  // true.
  packed.append(static_cast<std::size_t>(f.hint_data_len) - n, '\0');
  pdf.replace(static_cast<std::size_t>(f.hint_data), packed.size(), packed);
  return true;
}

// Bit 0 is the top bit of the first byte: width 4 at pos 12 reads the low half of the second byte.
// The field must lie within data.
std::uint64_t bits_get(const std::string &data, std::uint64_t pos, int width) {
  std::uint64_t v = 0;
  for (int k = 0; k < width; ++k, ++pos)
    v = (v << 1) | ((static_cast<unsigned char>(data[pos / 8]) >> (7 - pos % 8)) & 1);
  return v;
}

// Bits of value above width are dropped and neighbouring bits stay. Width 16 at pos 64 with value
// 33 sets byte 8 to 0 and byte 9 to 33. The string does not grow, so the field must already exist.
void bits_put(std::string &data, std::uint64_t pos, int width, std::uint64_t value) {
  for (int k = width - 1; k >= 0; --k, ++pos) {
    const auto mask = static_cast<unsigned char>(1u << (7 - pos % 8));
    auto &byte = reinterpret_cast<unsigned char &>(data[pos / 8]);
    byte = static_cast<unsigned char>(((value >> k) & 1) ? (byte | mask) : (byte & ~mask));
  }
}

// Writing 42 over 1500 gives 0042. The value may have no more digits than the old number, since
// only shorter ones are padded.
void replace_number(std::string &pdf, std::int64_t pos, std::int64_t value) {
  std::size_t end = static_cast<std::size_t>(pos);
  while (end < pdf.size() && pdf[end] >= '0' && pdf[end] <= '9') ++end;
  const std::size_t width = end - static_cast<std::size_t>(pos);
  std::string digits = std::to_string(value);
  if (digits.size() < width) digits.insert(0, width - digits.size(), '0');
  pdf.replace(static_cast<std::size_t>(pos), width, digits);
}

}  // namespace quire_check_test
