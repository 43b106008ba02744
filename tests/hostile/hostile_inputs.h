// Hostile documents, built in memory: shapes that make a naive reader loop,
// recurse without end, allocate without bound or overflow its numbers. The
// tests run them under guards; bench/hostile.cpp measures what they cost.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quire_hostile {

// Objects are written in the order of the calls; the reader finds them by
// scanning, so no cross-reference table is needed.
struct pdf_text {
  std::string bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";

  pdf_text &obj(const std::string &num, const std::string &body) {
    bytes += num + " 0 obj\n" + body + "\nendobj\n";
    return *this;
  }
  pdf_text &obj(long num, const std::string &body) { return obj(std::to_string(num), body); }
  pdf_text &stream(long num, const std::string &dict, const std::string &data) {
    bytes += std::to_string(num) + " 0 obj\n<< " + dict + " /Length " + std::to_string(data.size()) +
             " >>\nstream\n" + data + "\nendstream\nendobj\n";
    return *this;
  }
  pdf_text &trailer(const std::string &entries = "/Root 1 0 R") {
    bytes += "trailer\n<< " + entries + " >>\nstartxref\n0\n%%EOF\n";
    return *this;
  }
};

inline const std::string page_body(long parent, long contents) {
  return "<< /Type /Page /Parent " + std::to_string(parent) + " 0 R /MediaBox [0 0 200 200] /Contents " +
         std::to_string(contents) + " 0 R >>";
}

// 'tidy_document()' - catalog 1, page tree root 2, one page 3 with contents 4:
// the well-formed starting point of several cases, and the file that the
// truncation test cuts.
inline std::string tidy_document() {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>")
      .obj(3, page_body(2, 4))
      .stream(4, "", "BT /F1 12 Tf 20 100 Td (one) Tj ET")
      .obj(5, "<< /Type /Page /Parent 2 0 R /Contents 6 0 R /Resources << /Font << /F1 7 0 R >> >> >>")
      .stream(6, "", "BT /F1 12 Tf 20 100 Td (two) Tj ET")
      .obj(7, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
      .obj(8, "<< /Title (tidy) >>");
  // A classic cross-reference table, so that the cut also falls into one.
  p.bytes += "xref\n0 9\n0000000000 65535 f \n";
  for (int i = 1; i <= 8; ++i) p.bytes += "0000000015 00000 n \n";
  p.trailer("/Root 1 0 R /Info 8 0 R /Size 9");
  return p.bytes;
}

// 'looping_tree()' - a page tree node whose /Kids name the node itself
// before its page, and a second node that names the first one back.
inline std::string looping_tree() {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [2 0 R 5 0 R 3 0 R] /Count 1 >>")
      .obj(3, page_body(2, 4))
      .stream(4, "", "0 0 m 10 10 l S")
      .obj(5, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 5 0 R] /Count 0 >>")
      .trailer();
  return p.bytes;
}

// 'parent_loop()' - pages whose /Parent chain loops (page 3 -> node 5 -> node
// 6 -> node 5), with attributes to inherit, so that the search for inherited
// attributes meets the loop.
inline std::string parent_loop() {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 5 0 R /Contents 4 0 R >>")
      .stream(4, "", "0 0 m 10 10 l S")
      .obj(5, "<< /Type /Pages /Parent 6 0 R /Kids [3 0 R] /Count 1 >>")
      .obj(6, "<< /Type /Pages /Parent 5 0 R /Kids [5 0 R] /Count 1 /Rotate 90 >>")
      .trailer();
  return p.bytes;
}

// 'repeated_subtree()' - a tree of levels nodes below the root in which every
// node's /Kids names the next node repeats times: repeats^levels paths from
// the root to the one page at the bottom.
inline std::string repeated_subtree(int levels, int repeats) {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  const long first_node = 10;
  for (int l = 0; l <= levels; ++l) {
    const long self = l == 0 ? 2 : first_node + l;
    const long next = l == levels ? 3 : first_node + l + 1;
    std::string kids;
    for (int r = 0; r < repeats; ++r) kids += std::to_string(next) + " 0 R ";
    p.obj(self, "<< /Type /Pages /Kids [" + kids + "] /Count 1 >>");
  }
  p.obj(3, page_body(first_node + levels, 4)).stream(4, "", "0 0 m 10 10 l S").trailer();
  return p.bytes;
}

// 'deep_references()' - a page whose resources lead through a chain of depth
// objects, each naming the next; and nested arrays and dictionaries depth
// levels deep inside one object.
inline std::string deep_references(int depth) {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources 10 0 R /Nested 5 0 R >>")
      .stream(4, "", "0 0 m 10 10 l S");
  std::string nested;
  nested.reserve(static_cast<std::size_t>(depth) * 12);
  for (int i = 0; i < depth; ++i) nested += i % 2 ? "<< /A " : "[ ";
  nested += "10 0 R";
  for (int i = depth - 1; i >= 0; --i) nested += i % 2 ? " >>" : " ]";
  p.obj(5, nested);
  for (int i = 0; i < depth; ++i) p.obj(10 + i, "<< /Next " + std::to_string(11 + i) + " 0 R >>");
  p.obj(10 + depth, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  p.trailer();
  return p.bytes;
}

// 'long_parent_chain()' - one page below a chain of depth /Pages nodes, each
// the /Parent of the one below; the attribute to inherit is at the top.
inline std::string long_parent_chain(int depth) {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [10 0 R] /Count 1 /MediaBox [0 0 300 300] /Rotate 90 >>");
  for (int i = 0; i < depth; ++i) {
    const long self = 10 + i;
    const long parent = i == 0 ? 2 : self - 1;
    const long kid = i == depth - 1 ? 3 : self + 1;
    p.obj(self, "<< /Type /Pages /Parent " + std::to_string(parent) + " 0 R /Kids [" + std::to_string(kid) +
                    " 0 R] /Count 1 >>");
  }
  p.obj(3, "<< /Type /Page /Parent " + std::to_string(10 + depth - 1) + " 0 R /Contents 4 0 R >>")
      .stream(4, "", "0 0 m 10 10 l S")
      .trailer();
  return p.bytes;
}

// 'many_kids()' - a root whose /Kids holds count entries: all the same page
// when distinct is false, else count distinct pages that share one content
// stream.
inline std::string many_kids(long count, bool distinct) {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  kids.reserve(static_cast<std::size_t>(count) * 12);
  for (long i = 0; i < count; ++i) kids += std::to_string(distinct ? 10 + i : 3) + " 0 R ";
  p.obj(2, "<< /Type /Pages /Count " + std::to_string(count) + " /MediaBox [0 0 200 200] /Kids [" + kids + "] >>");
  p.stream(4, "", "0 0 m 10 10 l S");
  if (distinct) {
    for (long i = 0; i < count; ++i) p.obj(10 + i, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  } else {
    p.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  }
  p.trailer();
  return p.bytes;
}

// 'zlib_zeros()' - a zlib stream of head followed by count zero bytes, made
// a block at a time so that the zeros are never held in memory.
inline std::string zlib_zeros(std::uint64_t count, const std::string &head = "") {
  z_stream zs{};
  if (deflateInit(&zs, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::vector<unsigned char> zeros(1 << 20, 0), chunk(1 << 16);
  std::string out;
  std::vector<unsigned char> head_bytes(head.begin(), head.end());
  zs.next_in = head_bytes.data();
  zs.avail_in = static_cast<uInt>(head_bytes.size());
  while (zs.avail_in > 0) {
    zs.next_out = chunk.data();
    zs.avail_out = static_cast<uInt>(chunk.size());
    deflate(&zs, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char *>(chunk.data()), chunk.size() - zs.avail_out);
  }
  std::uint64_t left = count;
  int flush = Z_NO_FLUSH;
  do {
    const std::size_t n = left < zeros.size() ? static_cast<std::size_t>(left) : zeros.size();
    left -= n;
    flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    zs.next_in = zeros.data();
    zs.avail_in = static_cast<uInt>(n);
    do {
      zs.next_out = chunk.data();
      zs.avail_out = static_cast<uInt>(chunk.size());
      deflate(&zs, flush);
      out.append(reinterpret_cast<const char *>(chunk.data()), chunk.size() - zs.avail_out);
    } while (zs.avail_out == 0);
  } while (flush != Z_FINISH);
  deflateEnd(&zs);
  return out;
}

// 'object_stream_bomb()' - a document whose pages are ordinary objects, plus
// an object stream whose FlateDecode data inflates to inflated bytes: an
// index that names object 20, then zeros. It claims members members.
inline std::string object_stream_bomb(std::uint64_t inflated, std::uint64_t members = 1) {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, page_body(2, 4))
      .stream(4, "", "0 0 m 10 10 l S")
      .stream(9, "/Type /ObjStm /N " + std::to_string(members) + " /First 10 /Filter /FlateDecode",
              zlib_zeros(inflated - 5, "20 0 "))
      .trailer();
  return p.bytes;
}

// 'numbered_object()' - the tidy one-page document plus one object whose
// number is the given text, referred to from the catalog.
inline std::string numbered_object(const std::string &num) {
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R /Extra " + num + " 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>")
      .obj(3, page_body(2, 4))
      .stream(4, "", "0 0 m 10 10 l S")
      .obj(num, "<< /Note (numbered) >>")
      .trailer();
  return p.bytes;
}

// 'overflowing_numbers()' - numbers beyond the signed 64-bit range wherever
// the reader takes a number: references, /Kids, /Count, object stream /N and
// /First, /Length, cross-reference offsets, /Prev, startxref, the object
// header itself.
inline std::string overflowing_numbers() {
  const std::string big = "99999999999999999999";
  const std::string edge = "9223372036854775808";
  pdf_text p;
  p.obj(1, "<< /Type /Catalog /Pages 2 0 R /Outlines " + big + " 0 R >>")
      .obj(2, "<< /Type /Pages /Kids [" + big + " 0 R 3 0 R " + edge + " 0 R -" + edge + " 0 R 3 " + big +
                  " R] /Count " + big + " >>")
      .obj(3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + big + " -" + big + "] /Rotate " + big +
                  " /Contents [4 0 R " + big + " 0 R] /Resources << /Font << /F1 " + edge + " 0 R >> >> >>")
      .stream(4, "/Length " + big, "0 0 m 10 10 l S")
      .stream(5, "/Type /ObjStm /N " + big + " /First " + edge, "1 0 << >>")
      .stream(6, "/Type /ObjStm /N 9223372036854775807 /First 9223372036854775807", "1 0 << >>")
      .obj(big, "<< /Big true >>")
      .obj(edge, "<< /Edge true >>");
  p.bytes += "xref\n0 " + big + "\n" + big + " 00000 n \n";
  p.trailer("/Root 1 0 R /Size " + big + " /Prev " + edge);
  p.bytes += "startxref\n" + big + "\n%%EOF\n";
  return p.bytes;
}

// 'linearized_head()' - the first object of a file that claims to be
// linearized, with the given values, padded with spaces to size bytes.
inline std::string linearized_head(const std::string &values, std::size_t size) {
  std::string s = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<< /Linearized 1 " + values + " >>\nendobj\n";
  if (s.size() < size) s.append(size - s.size(), ' ');
  return s;
}

}  // namespace quire_hostile
