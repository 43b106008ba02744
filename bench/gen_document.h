// A generator of large, well-formed PDF documents for the benchmarks: many
// pages, each a page object with an uncompressed content stream of text
// operators and one link annotation; two fonts shared by all pages; a
// balanced page tree. Optionally every object without a stream is stored in
// compressed object streams, indexed by a cross-reference stream (PDF 1.5);
// otherwise a classic cross-reference table is written.
//
//   std::string pdf = quire_bench::generate_document({.pages = 10000});
#pragma once

#include <zlib.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quire_bench {

struct gen_options {
  int pages = 1000;
  std::size_t content_bytes = 2048;  // about this many bytes per content stream
  int fanout = 10;                   // kids per page tree node
  bool object_streams = false;       // non-stream objects in object streams
  int objects_per_stream = 100;
};

// Numbers: 1 catalog, 2 page tree root, 3 and 4 the fonts, then per page i
// the page (5 + 3i), its content stream (6 + 3i) and its annotation (7 + 3i),
// then the inner page tree nodes.
inline long gen_page_num(int i) { return 5 + 3L * i; }

namespace detail {

inline std::string ref(long n) { return std::to_string(n) + " 0 R"; }

inline std::string deflate_bytes(const std::string &s) {
  uLongf len = compressBound(static_cast<uLong>(s.size()));
  std::string out(len, '\0');
  if (compress2(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(s.data()),
                static_cast<uLong>(s.size()), 6) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(len);
  return out;
}

// 'content()' - about n bytes of text-showing operators for page i.
inline std::string content(int i, std::size_t n) {
  std::string s;
  for (int line = 0; s.size() < n; ++line) {
    s += "BT /F" + std::to_string(1 + line % 2) + " 11 Tf 72 " + std::to_string(760 - (line % 60) * 12) +
         " Td (Line " + std::to_string(line) + " of page " + std::to_string(i + 1) +
         ", some words to fill the line) Tj ET\n";
  }
  return s;
}

struct object {
  long num;
  std::string body;  // the text between "obj" and "endobj", or the dictionary of a stream
  std::string data;  // stream data
  bool is_stream = false;
};

}  // namespace detail

// 'generate_document()' - the bytes of a complete PDF file.
inline std::string generate_document(const gen_options &o) {
  using detail::object;
  using detail::ref;
  const int pages = o.pages;
  std::vector<object> objs;
  std::vector<long> parent_of_page(static_cast<std::size_t>(pages), 2);

  // The page tree: group the level below into nodes of `fanout` kids until
  // the root's kids fit; the root is object 2.
  long next_num = 5 + 3L * pages;
  std::vector<long> level(static_cast<std::size_t>(pages));
  std::vector<long> count(static_cast<std::size_t>(pages), 1);
  for (int i = 0; i < pages; ++i) level[static_cast<std::size_t>(i)] = gen_page_num(i);
  std::vector<std::pair<long, std::vector<long>>> nodes;  // node, kids
  std::vector<long> node_count;
  std::vector<long> parent(static_cast<std::size_t>(next_num) + 1, 2);
  while (static_cast<int>(level.size()) > o.fanout) {
    std::vector<long> up, up_count;
    for (std::size_t k = 0; k < level.size(); k += static_cast<std::size_t>(o.fanout)) {
      long node = next_num++;
      parent.resize(static_cast<std::size_t>(next_num) + 1, 2);
      std::vector<long> kids;
      long c = 0;
      for (std::size_t j = k; j < level.size() && j < k + static_cast<std::size_t>(o.fanout); ++j) {
        kids.push_back(level[j]);
        parent[static_cast<std::size_t>(level[j])] = node;
        c += count[j];
      }
      nodes.emplace_back(node, kids);
      node_count.push_back(c);
      up.push_back(node);
      up_count.push_back(c);
    }
    level = up;
    count = up_count;
  }

  // Catalog, root, fonts.
  objs.push_back({1, "<< /Type /Catalog /Pages 2 0 R >>"});
  std::string kids;
  for (long k : level) kids += ref(k) + " ";
  objs.push_back({2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>"});
  objs.push_back({3, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>"});
  objs.push_back({4, "<< /Type /Font /Subtype /Type1 /BaseFont /Times-Roman /Encoding /WinAnsiEncoding >>"});

  // Pages, contents, annotations.
  for (int i = 0; i < pages; ++i) {
    long p = gen_page_num(i);
    long target = gen_page_num((i + 1) % pages);
    objs.push_back({p, "<< /Type /Page /Parent " + ref(parent[static_cast<std::size_t>(p)]) +
                           " /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R /F2 4 0 R >>"
                           " /ProcSet [/PDF /Text] >> /Contents " + ref(p + 1) + " /Annots [" + ref(p + 2) + "] >>"});
    std::string c = detail::content(i, o.content_bytes);
    objs.push_back({p + 1, "<< /Length " + std::to_string(c.size()) + " >>", c, true});
    objs.push_back({p + 2, "<< /Type /Annot /Subtype /Link /Rect [72 72 144 90] /Border [0 0 0] /P " + ref(p) +
                               " /Dest [" + ref(target) + " /Fit] >>"});
  }

  // Inner nodes.
  for (std::size_t k = 0; k < nodes.size(); ++k) {
    std::string ks;
    for (long kid : nodes[k].second) ks += ref(kid) + " ";
    objs.push_back({nodes[k].first, "<< /Type /Pages /Parent " + ref(parent[static_cast<std::size_t>(nodes[k].first)]) +
                                        " /Kids [" + ks + "] /Count " + std::to_string(node_count[k]) + " >>"});
  }

  std::string out = o.object_streams ? "%PDF-1.5\n%\xE2\xE3\xCF\xD3\n" : "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
  const long size = next_num;  // objects 0 .. next_num - 1 (plus the xref stream)

  if (!o.object_streams) {
    std::vector<std::size_t> offset(static_cast<std::size_t>(size), 0);
    for (const object &b : objs) {
      offset[static_cast<std::size_t>(b.num)] = out.size();
      out += std::to_string(b.num) + " 0 obj\n" + b.body + "\n";
      if (b.is_stream) out += "stream\n" + b.data + "\nendstream\n";
      out += "endobj\n";
    }
    std::size_t xref = out.size();
    out += "xref\n0 " + std::to_string(size) + "\n0000000000 65535 f \n";
    char line[32];
    for (long n = 1; n < size; ++n) {
      std::snprintf(line, sizeof line, "%010zu 00000 n \n", offset[static_cast<std::size_t>(n)]);
      out += line;
    }
    out += "trailer\n<< /Size " + std::to_string(size) + " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) +
           "\n%%EOF\n";
    return out;
  }

  // Object streams: the objects without stream, in groups; entries of the
  // cross-reference stream: type 1 (offset) or type 2 (stream, index).
  struct xref_entry {
    int type = 0;
    std::uint64_t f2 = 0, f3 = 0;
  };
  long stream_num = size;  // object streams numbered after everything else
  std::vector<xref_entry> xr(static_cast<std::size_t>(size));
  std::vector<const object *> pending;
  auto flush = [&]() {
    if (pending.empty()) return;
    std::string index, body;
    for (std::size_t k = 0; k < pending.size(); ++k) {
      index += std::to_string(pending[k]->num) + " " + std::to_string(body.size()) + " ";
      body += pending[k]->body + "\n";
      xr[static_cast<std::size_t>(pending[k]->num)] = {2, static_cast<std::uint64_t>(stream_num), k};
    }
    std::string z = detail::deflate_bytes(index + body);
    xr.push_back({1, out.size(), 0});
    out += std::to_string(stream_num) + " 0 obj\n<< /Type /ObjStm /N " + std::to_string(pending.size()) +
           " /First " + std::to_string(index.size()) + " /Filter /FlateDecode /Length " + std::to_string(z.size()) +
           " >>\nstream\n" + z + "\nendstream\nendobj\n";
    ++stream_num;
    pending.clear();
  };
  for (const object &b : objs) {
    if (b.is_stream) {
      xr[static_cast<std::size_t>(b.num)] = {1, out.size(), 0};
      out += std::to_string(b.num) + " 0 obj\n" + b.body + "\nstream\n" + b.data + "\nendstream\nendobj\n";
    } else {
      pending.push_back(&b);
      if (static_cast<int>(pending.size()) == o.objects_per_stream) flush();
    }
  }
  flush();

  // The cross-reference stream itself, /W [1 4 2].
  const long xref_num = stream_num;
  xr.push_back({1, out.size(), 0});
  std::string rows;
  for (std::size_t n = 0; n < xr.size(); ++n) {
    const xref_entry &e = n == 0 ? xref_entry{0, 0, 65535} : xr[n];
    rows += static_cast<char>(e.type);
    for (int s = 24; s >= 0; s -= 8) rows += static_cast<char>((e.f2 >> s) & 0xFF);
    rows += static_cast<char>((e.f3 >> 8) & 0xFF);
    rows += static_cast<char>(e.f3 & 0xFF);
  }
  std::string z = detail::deflate_bytes(rows);
  std::size_t xref_pos = out.size();
  out += std::to_string(xref_num) + " 0 obj\n<< /Type /XRef /Size " + std::to_string(xr.size()) +
         " /W [1 4 2] /Root 1 0 R /Filter /FlateDecode /Length " + std::to_string(z.size()) + " >>\nstream\n" + z +
         "\nendstream\nendobj\nstartxref\n" + std::to_string(xref_pos) + "\n%%EOF\n";
  return out;
}

}  // namespace quire_bench
