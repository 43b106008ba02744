// A small builder of files with cross-reference sections, for the tests of
// the reader: objects are written one after another, and each table or
// stream is made from the offsets recorded so far.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "codec/deflate.h"

namespace quire_xref_test {

// One row of a section: 'n' in use at the offset of the object, 'f' free,
// 'c' compressed in stream field2 at index field3.
struct row {
  char kind;
  std::int64_t num;
  std::int64_t field2 = 0;
  std::int64_t field3 = 0;
};

struct file_builder {
  std::string text = "%PDF-1.7\n%\xe2\xe3\xcf\xd3\n";
  std::map<std::int64_t, std::int64_t> object_at;  // object number -> offset of its last copy

  std::int64_t here() const { return static_cast<std::int64_t>(text.size()); }

  // 'object()' - "num 0 obj body endobj"; its offset.
  std::int64_t object(std::int64_t num, const std::string &body) {
    const std::int64_t at = here();
    object_at[num] = at;
    text += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
    return at;
  }

  // 'in_use()' - a row for the object as written.
  row in_use(std::int64_t num) { return {'n', num, object_at.at(num), 0}; }

  // 'table()' - a classic section of the rows (consecutive runs become
  // subsections) and the trailer dictionary's entries; its offset.
  std::int64_t table(const std::vector<row> &rows, const std::string &trailer) {
    const std::int64_t at = here();
    text += "xref\n";
    for (std::size_t i = 0; i < rows.size();) {
      std::size_t j = i + 1;
      while (j < rows.size() && rows[j].num == rows[j - 1].num + 1) ++j;
      text += std::to_string(rows[i].num) + " " + std::to_string(j - i) + "\n";
      for (; i < j; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%010lld %05lld %c \n", static_cast<long long>(rows[i].field2),
                      static_cast<long long>(rows[i].kind == 'f' ? rows[i].field3 : 0), rows[i].kind == 'f' ? 'f' : 'n');
        text += line;
      }
    }
    text += "trailer\n<< " + trailer + " >>\n";
    return at;
  }

  // 'stream()' - a cross-reference stream object numbered num holding the
  // rows, with /W [1 w2 w3], /Index from the runs of the rows, FlateDecode
  // with the PNG Up predictor when png is set, and the extra entries; its
  // offset.
  std::int64_t stream(std::int64_t num, const std::vector<row> &rows, const std::string &extra, int w2 = 4,
                      int w3 = 2, bool png = true) {
    const int width = 1 + w2 + w3;
    std::string data, index;
    std::string prev_row(static_cast<std::size_t>(width), '\0');
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i == 0 || rows[i].num != rows[i - 1].num + 1) {
        std::size_t j = i + 1;
        while (j < rows.size() && rows[j].num == rows[j - 1].num + 1) ++j;
        index += std::to_string(rows[i].num) + " " + std::to_string(j - i) + " ";
      }
      const row &r = rows[i];
      std::string bytes;
      bytes += static_cast<char>(r.kind == 'f' ? 0 : r.kind == 'n' ? 1 : 2);
      for (int k = w2 - 1; k >= 0; --k) bytes += static_cast<char>((r.field2 >> (8 * k)) & 0xff);
      for (int k = w3 - 1; k >= 0; --k) bytes += static_cast<char>((r.field3 >> (8 * k)) & 0xff);
      if (png) {
        data += '\x02';  // Up
        for (int k = 0; k < width; ++k)
          data += static_cast<char>(static_cast<unsigned char>(bytes[k]) - static_cast<unsigned char>(prev_row[k]));
        prev_row = bytes;
      } else {
        data += bytes;
      }
    }
    const std::string packed = deflate(data);
    std::string dict = "<< /Type /XRef /W [1 " + std::to_string(w2) + " " + std::to_string(w3) + "] /Index [" +
                       index + "] /Filter /FlateDecode ";
    if (png) dict += "/DecodeParms << /Predictor 12 /Columns " + std::to_string(width) + " >> ";
    dict += "/Length " + std::to_string(packed.size()) + " " + extra + " >>";
    const std::int64_t at = here();
    object_at[num] = at;
    text += std::to_string(num) + " 0 obj\n" + dict + "\nstream\n" + packed + "\nendstream\nendobj\n";
    return at;
  }

  // 'finish()' - "startxref", the offset and "%%EOF".
  std::string finish(std::int64_t startxref) {
    return text + "startxref\n" + std::to_string(startxref) + "\n%%EOF\n";
  }

  static std::string deflate(const std::string &data) {
    std::uint64_t n = 0;
    auto packed = quire::deflate_zlib(reinterpret_cast<const unsigned char *>(data.data()), data.size(), &n);
    return std::string(reinterpret_cast<const char *>(packed.get()), n);
  }
};

}  // namespace quire_xref_test
