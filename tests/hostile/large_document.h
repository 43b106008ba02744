// A document of large image streams, written straight into a file: a catalog
// (1), a page tree root (2) and per page i a page object (3 + 3i), a content
// stream that draws the page's image (4 + 3i) and the image itself (5 + 3i),
// 8-bit grey samples, followed by a classic cross-reference table. The image
// data are either holes of a sparse file, zeros that take no room on the disk,
// or a pattern of pseudo-random bytes written out in full, which a copy of
// the file cannot skip; either way the first and the last 16 bytes of each
// image are its marks (image_mark), so that a reader can tell where each
// image's data went. The tests of large inputs and bench/big_input.cpp use it.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace quire_hostile {

struct large_document {
  int pages = 20;
  std::int64_t image_width = 10240;  // samples per row
  std::int64_t image_rows = 10240;   // rows: 100 MiB of samples per image
  bool holes = true;                 // image data as holes, else as a pattern written out

  std::int64_t image_bytes() const { return image_width * image_rows; }
};

inline constexpr std::size_t image_mark_size = 16;

// 'image_mark()' - the 16 bytes that open (tail false) or close page i's image.
inline std::string image_mark(int page, bool tail) {
  char mark[image_mark_size + 1];
  std::snprintf(mark, sizeof mark, "page %06d %s", page % 1000000, tail ? "tail" : "head");
  return std::string(mark, image_mark_size);
}

namespace detail {

// 'pattern_block()' - n pseudo-random bytes in which no keyword the scanners
// look for stands, also across the joint of two copies of the block.
inline std::vector<unsigned char> pattern_block(std::size_t n) {
  std::vector<unsigned char> b(n + 16);
  for (std::uint64_t seed = 0x9E3779B97F4A7C15u;; seed += 0x632BE59BD9B4E019u) {
    std::uint64_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b[i] = static_cast<unsigned char>(x >> 56);
    }
    std::memcpy(b.data() + n, b.data(), 16);
    bool clean = true;
    for (const char *kw : {"obj", "stream", "trailer", "XRef", "Encrypt"})
      if (memmem(b.data(), b.size(), kw, std::strlen(kw))) clean = false;
    if (clean) {
      b.resize(n);
      return b;
    }
  }
}

// 'put()' - write all n bytes at offset at; false on failure.
inline bool put(int fd, const void *p, std::size_t n, std::int64_t at) {
  const char *c = static_cast<const char *>(p);
  while (n > 0) {
    ssize_t w = ::pwrite(fd, c, n, static_cast<off_t>(at));
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    c += w;
    n -= static_cast<std::size_t>(w);
    at += w;
  }
  return true;
}

// 'lay_out()' - write the document d at fd, or with fd -1 only count its
// bytes. Returns the size of the file, or -1 when a write failed.
inline std::int64_t lay_out(const large_document &d, int fd) {
  const bool count_only = fd < 0;
  std::vector<unsigned char> pattern;
  if (!count_only && !d.holes) pattern = pattern_block(std::size_t{4} << 20);
  std::int64_t at = 0;
  std::vector<std::int64_t> offsets;  // of objects 1, 2, ...
  bool ok = true;
  auto text = [&](const std::string &s) {
    if (!count_only) ok = ok && put(fd, s.data(), s.size(), at);
    at += static_cast<std::int64_t>(s.size());
  };
  auto object = [&](long num, const std::string &body) {
    offsets.push_back(at);
    text(std::to_string(num) + " 0 obj\n" + body + "\nendobj\n");
  };

  text("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
  object(1, "<< /Type /Catalog /Pages 2 0 R >>");
  std::string kids;
  for (int i = 0; i < d.pages; ++i) kids += (i ? " " : "") + std::to_string(3 + 3 * i) + " 0 R";
  object(2, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(d.pages) + " >>");
  const std::string draw = "q 612 0 0 792 0 0 cm /Im0 Do Q";
  for (int i = 0; i < d.pages && ok; ++i) {
    const long page = 3 + 3L * i;
    object(page, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /XObject << /Im0 " +
                     std::to_string(page + 2) + " 0 R >> >> /Contents " + std::to_string(page + 1) + " 0 R >>");
    object(page + 1, "<< /Length " + std::to_string(draw.size()) + " >>\nstream\n" + draw + "\nendstream");

    // The image: its dictionary, then its data, marked at both ends.
    offsets.push_back(at);
    const std::int64_t n = d.image_bytes();
    text(std::to_string(page + 2) + " 0 obj\n<< /Type /XObject /Subtype /Image /Width " +
         std::to_string(d.image_width) + " /Height " + std::to_string(d.image_rows) +
         " /ColorSpace /DeviceGray /BitsPerComponent 8 /Length " + std::to_string(n) + " >>\nstream\n");
    const std::int64_t data = at;
    if (!count_only && !d.holes) {
      for (std::int64_t done = 0; ok && done < n;) {
        const std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(n - done, pattern.size()));
        ok = put(fd, pattern.data(), step, data + done);
        done += static_cast<std::int64_t>(step);
      }
    }
    if (!count_only && n >= static_cast<std::int64_t>(2 * image_mark_size)) {
      const std::string head = image_mark(i, false), tail = image_mark(i, true);
      ok = ok && put(fd, head.data(), head.size(), data) &&
           put(fd, tail.data(), tail.size(), data + n - static_cast<std::int64_t>(image_mark_size));
    }
    at = data + n;
    text("\nendstream\nendobj\n");
  }

  // The cross-reference table and the trailer.
  const std::int64_t xref = at;
  std::string table = "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
  for (std::int64_t off : offsets) {
    char entry[24];
    std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(off));
    table += entry;
  }
  table += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
  text(table);
  return ok ? at : -1;
}

}  // namespace detail

// 'large_document_size()' - the size of the file of document d.
inline std::int64_t large_document_size(const large_document &d) { return detail::lay_out(d, -1); }

// 'write_large_document()' - write the document d to path (created or
// replaced). Returns "" on success, else what failed.
inline std::string write_large_document(const std::string &path, const large_document &d) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return "cannot create " + path + ": " + std::strerror(errno);
  const std::int64_t size = detail::lay_out(d, fd);
  const bool ok = size >= 0 && ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  const int err = errno;
  const bool closed = ::close(fd) == 0;
  if (!ok) return "cannot write " + path + ": " + std::strerror(err);
  return closed ? "" : "cannot close " + path;
}

}  // namespace quire_hostile
