// Fuzz target: quire_optimize from a file holding the input bytes to another
// file.
//
// Properties: the result is 1 or 0 with the error text empty exactly after a
// 1, and otherwise the message of one of the optimizer's kinds, as that kind's
// format gives it; a successful run writes a file that quire_check accepts as
// linearized, whose cross-reference sections point at the headers of their
// objects and whose linearization dictionary points at the hint stream, an
// object boundary and the main section; a failed run creates no output file;
// no run leaves a temporary file behind.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>
#include <vector>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "fuzz_support.h"
#include "known_messages.h"
#include "quire.h"

namespace {

// A cursor over the output that reads the fixed-format parts of its layout.
struct layout_reader {
  const std::string &f;
  std::size_t at;

  bool lit(const char *s) {
    const std::size_t n = std::strlen(s);
    if (f.compare(at, n, s) != 0) return false;
    at += n;
    return true;
  }
  bool num(long &v) {
    const std::size_t from = at;
    v = 0;
    while (at < f.size() && f[at] >= '0' && f[at] <= '9' && at - from < 18) v = v * 10 + (f[at++] - '0');
    return at > from;
  }
};

// 'header_at()' - an object header "n 0 obj" followed by LF stands at offset.
bool header_at(const std::string &f, long offset, long n) {
  if (offset < 0 || static_cast<std::size_t>(offset) >= f.size()) return false;
  const std::string h = std::to_string(n) + " 0 obj\n";
  return f.compare(static_cast<std::size_t>(offset), h.size(), h) == 0;
}

// 'entries()' - count cross-reference entries "%010ld 00000 n \n" from the
// cursor, for the numbers first, first + 1, ...: each must point at the
// header of its object.
std::string entries(layout_reader &r, long first, long count, std::vector<long> *offsets) {
  for (long i = 0; i < count; ++i) {
    if (r.at + 20 > r.f.size() || r.f.compare(r.at + 10, 10, " 00000 n \n") != 0)
      return "entry of object " + std::to_string(first + i) + " is malformed";
    const long off = std::strtol(r.f.substr(r.at, 10).c_str(), nullptr, 10);
    if (!header_at(r.f, off, first + i))
      return "entry of object " + std::to_string(first + i) + " points at no header of it";
    if (offsets) offsets->push_back(off);
    r.at += 20;
  }
  return "";
}

// 'dict_value()' - the number after key in the first 300 bytes, or -1.
long dict_value(const std::string &f, const char *key) {
  const std::size_t k = f.find(key);
  if (k == std::string::npos || k > 300) return -1;
  return std::strtol(f.c_str() + k + std::strlen(key), nullptr, 10);
}

// 'xref_stream_at()' - the cross-reference stream object at offset: its
// number, /W, /Index (default [0 /Size]), /Prev (or -1) and decoded rows.
struct xref_stream {
  long num = 0, prev = -1;
  std::vector<long> w, index;
  std::vector<unsigned char> rows;
};

std::vector<long> dict_ints(const std::string &dict, const char *key) {
  std::vector<long> v;
  std::size_t k = dict.find(key);
  if (k == std::string::npos) return v;
  const char *p = dict.c_str() + k + std::strlen(key);
  while (*p == ' ') ++p;
  if (*p != '[') return v;
  ++p;
  for (;;) {
    while (*p == ' ') ++p;
    if (*p < '0' || *p > '9') break;
    char *end = nullptr;
    v.push_back(std::strtol(p, &end, 10));
    p = end;
  }
  return v;
}

long dict_int(const std::string &dict, const char *key) {
  const std::size_t k = dict.find(key);
  if (k == std::string::npos) return -1;
  return std::strtol(dict.c_str() + k + std::strlen(key), nullptr, 10);
}

std::string read_xref_stream(const std::string &f, long offset, xref_stream &x) {
  layout_reader r{f, static_cast<std::size_t>(offset)};
  if (offset <= 0 || static_cast<std::size_t>(offset) >= f.size() || !r.num(x.num) || !r.lit(" 0 obj\n<< /Type /XRef "))
    return "no cross-reference stream at " + std::to_string(offset);
  const std::size_t end = f.find(">>\nstream\n", r.at);
  if (end == std::string::npos) return "cross-reference stream at " + std::to_string(offset) + " has no data";
  const std::string dict = f.substr(r.at, end - r.at);
  x.w = dict_ints(dict, "/W ");
  x.index = dict_ints(dict, "/Index ");
  if (x.index.empty()) x.index = {0, dict_int(dict, "/Size ")};
  x.prev = dict_int(dict, "/Prev ");
  const long len = dict_int(dict, "/Length ");
  const std::size_t data = end + 10;
  if (x.w.size() != 3 || x.index.size() != 2 || len < 0 || data + static_cast<std::size_t>(len) > f.size())
    return "cross-reference stream at " + std::to_string(offset) + " has a bad dictionary";
  const long columns = x.w[0] + x.w[1] + x.w[2];
  const auto *raw = reinterpret_cast<const unsigned char *>(f.data() + data);
  if (dict.find("/FlateDecode") == std::string::npos) {
    x.rows.assign(raw, raw + len);
  } else {
    const std::uint64_t cap = static_cast<std::uint64_t>(x.index[1]) * static_cast<std::uint64_t>(columns + 1);
    x.rows.resize(cap + 1);
    std::uint64_t got = 0;
    if (inflate_decompress(raw, static_cast<std::uint64_t>(len), x.rows.data(), cap + 1, &got) != 0 || got != cap)
      return "main cross-reference stream does not inflate to its rows";
    if (inflate_png_unfilter(x.rows.data(), got, static_cast<std::int32_t>(columns)) != 0)
      return "main cross-reference stream's rows are not PNG rows";
  }
  x.rows.resize(static_cast<std::size_t>(x.index[1] * columns));
  return "";
}

// 'check_rows()' - every row of type 1 points at the header of its object;
// type 2 names a stream number that has a row of type 1.
std::string check_rows(const std::string &f, const xref_stream &x, std::vector<long> *offsets,
                       std::vector<std::pair<long, long>> &compressed) {
  const long columns = x.w[0] + x.w[1] + x.w[2];
  for (long i = 0; i < x.index[1]; ++i) {
    const unsigned char *row = x.rows.data() + i * columns;
    auto field = [&](long from, long width) {
      unsigned long long v = 0;
      for (long k = 0; k < width; ++k) v = v << 8 | row[from + k];
      return static_cast<long>(v);
    };
    const long type = x.w[0] ? field(0, x.w[0]) : 1, f2 = field(x.w[0], x.w[1]);
    const long n = x.index[0] + i;
    if (type == 1) {
      if (!header_at(f, f2, n)) return "row of object " + std::to_string(n) + " points at no header of it";
      if (offsets) offsets->push_back(f2);
    } else if (type == 2) {
      compressed.emplace_back(n, f2);
    } else if (type != 0) {
      return "row of object " + std::to_string(n) + " has type " + std::to_string(type);
    }
  }
  return "";
}

// 'stream_layout_fault()' - "" when a file written with cross-reference
// streams has the layout of this writer: the first-page stream at 271 right
// after the linearization dictionary, its /Prev at the main one, /T the byte
// before it, every row pointing at its object (or into an object stream that
// has a row), /H, /O and /E as for the classic layout.
std::string stream_layout_fault(const std::string &f) {
  xref_stream first, main;
  if (std::string e = read_xref_stream(f, 271, first); !e.empty()) return e;
  if (!header_at(f, 15, first.index[0])) return "linearization dictionary is not at 15";
  if (std::string e = read_xref_stream(f, first.prev, main); !e.empty()) return e;
  if (main.prev != -1) return "main cross-reference stream has a /Prev";
  if (dict_value(f, "/T ") != first.prev - 1) return "/T is not the byte before the main cross-reference stream";
  std::vector<long> first_offsets;
  std::vector<std::pair<long, long>> compressed;
  if (std::string e = check_rows(f, first, &first_offsets, compressed); !e.empty()) return "first-page stream: " + e;
  if (std::string e = check_rows(f, main, nullptr, compressed); !e.empty()) return "main stream: " + e;
  for (const auto &[n, stream] : compressed) {
    bool found = false;
    for (const xref_stream *x : {&first, &main})
      found |= stream >= x->index[0] && stream < x->index[0] + x->index[1];
    if (!found) return "object " + std::to_string(n) + " lies in a stream without a row";
  }
  const long lin = first.index[0], count = first.index[1];
  const long h = dict_value(f, "/H [ ");
  if (std::find(first_offsets.begin(), first_offsets.end(), h) == first_offsets.end() ||
      f.find("/S ", static_cast<std::size_t>(h)) > f.find("stream\n", static_cast<std::size_t>(h)))
    return "/H does not point at the hint stream";
  const long o = dict_value(f, "/O ");
  if (o < lin || o >= lin + count) return "/O is not an object of the first-page section";
  const long e = dict_value(f, "/E ");
  if (e <= h || e > first.prev) return "/E is outside the objects";
  layout_reader at_e{f, static_cast<std::size_t>(e)};
  long n = 0;
  if (!at_e.num(n) || !header_at(f, e, n)) return "/E is not where an object begins";
  return "";
}

// 'layout_fault()' - "" when the written file has the layout of a linearized
// file of this writer: both cross-reference sections point at the headers of
// their objects, /Prev and both startxref values point at the sections, /H at
// the hint stream, /E at an object boundary and /T at the end of the main
// section's first line.
std::string layout_fault(const std::vector<unsigned char> &bytes) {
  const std::string f(bytes.begin(), bytes.end());
  const std::string tail = "startxref\n271\n%%EOF\n";
  if (f.size() < tail.size() || f.compare(f.size() - tail.size(), tail.size(), tail) != 0)
    return "file does not end with startxref 271";

  // With object streams, cross-reference streams.
  if (f.find(" 0 obj\n<< /Type /XRef ", 271) < 290)
    return stream_layout_fault(f);

  // The first-page section at 271.
  layout_reader r{f, 271};
  long lin = 0, count = 0;
  if (!r.lit("xref\n") || !r.num(lin) || !r.lit(" ") || !r.num(count) || !r.lit("\n"))
    return "no first-page section at 271";
  if (!header_at(f, 15, lin)) return "linearization dictionary is not at 15";
  std::vector<long> first_offsets;
  if (std::string e = entries(r, lin, count, &first_offsets); !e.empty()) return "first-page section: " + e;
  const std::size_t prev_at = f.find("/Prev ", r.at);
  if (prev_at == std::string::npos) return "first-page trailer has no /Prev";
  const long x = std::strtol(f.c_str() + prev_at + 6, nullptr, 10);

  // The main section at /Prev.
  layout_reader m{f, static_cast<std::size_t>(x)};
  long size = 0;
  if (x <= 0 || static_cast<std::size_t>(x) >= f.size() || !m.lit("xref\n0 ") || !m.num(size) || !m.lit("\n"))
    return "no main section at /Prev " + std::to_string(x);
  if (dict_value(f, "/T ") != static_cast<long>(m.at) - 1) return "/T is not the end of the main section's first line";
  if (!m.lit("0000000000 65535 f \n")) return "main section has no free entry";
  if (std::string e = entries(m, 1, size - 1, nullptr); !e.empty()) return "main section: " + e;

  // /H points at the hint stream, an object of the first-page section; /O
  // is an object of that section; /E is where an object or the main section
  // begins.
  const long h = dict_value(f, "/H [ ");
  bool h_found = false;
  for (long off : first_offsets) h_found |= off == h;
  if (!h_found || f.compare(f.find("obj\n", static_cast<std::size_t>(h)), 7, "obj\n<< ") != 0 ||
      f.find("/S ", static_cast<std::size_t>(h)) > f.find("stream\n", static_cast<std::size_t>(h)))
    return "/H does not point at the hint stream";
  const long o = dict_value(f, "/O ");
  if (o < lin || o >= lin + count) return "/O is not an object of the first-page section";
  const long e = dict_value(f, "/E ");
  if (e <= h || e > x) return "/E is outside the objects";
  if (e < x) {
    layout_reader at_e{f, static_cast<std::size_t>(e)};
    long n = 0;
    if (!at_e.num(n) || !header_at(f, e, n)) return "/E is not where an object begins";
  }
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static const std::string in_path = quire_fuzz::scratch_path("in.pdf");
  static const std::string out_path = quire_fuzz::scratch_path("out.pdf");
  ::unlink(out_path.c_str());
  quire_fuzz::write_bytes(in_path, data, size);

  const int r = quire_optimize(in_path.c_str(), out_path.c_str());
  const char *msg = quire_last_error();
  FUZZ_CHECK(r == 0 || r == 1);
  const std::size_t len = std::strlen(msg);
  FUZZ_CHECK(len <= 1023);
  FUZZ_CHECK(std::memchr(msg, '\n', len) == nullptr);

  const std::vector<std::string> names = quire_fuzz::dir_entries(quire_fuzz::scratch_dir());
  if (r == 1) {
    FUZZ_CHECK(len == 0);
    FUZZ_CHECK(quire::last_error_kind() == quire::error_kind::none);
    FUZZ_CHECK((names == std::vector<std::string>{"in.pdf", "out.pdf"}));
    std::vector<unsigned char> out;
    FUZZ_CHECK(quire_fuzz::read_bytes(out_path, out));
    // The header names version 1.4, or the input's own when that is later.
    FUZZ_CHECK(out.size() > 15 && std::memcmp(out.data(), "%PDF-", 5) == 0 && std::isdigit(out[5]) &&
               out[6] == '.' && std::isdigit(out[7]) && out[8] == '\n' && std::memcmp(out.data() + 5, "1.4", 3) >= 0);
    // The file just written is linearized by the library's own check.
    const int checked = quire_check(out_path.c_str());
    if (checked != 1) std::fprintf(stderr, "quire_check on the output: %s\n", quire_last_error());
    FUZZ_CHECK(checked == 1);

    // Its cross-reference sections and linearization dictionary agree with
    // where the objects stand.
    const std::string fault = layout_fault(out);
    if (!fault.empty()) std::fprintf(stderr, "layout of the output: %s\n", fault.c_str());
    FUZZ_CHECK(fault.empty());
  } else {
    const bool known = quire_fuzz::is_known_message(msg, quire::last_error_kind(), quire::error_source::optimize);
    if (!known) std::fprintf(stderr, "message: %s (kind %d)\n", msg, static_cast<int>(quire::last_error_kind()));
    FUZZ_CHECK(known);
    FUZZ_CHECK((names == std::vector<std::string>{"in.pdf"}));
  }
  return 0;
}
