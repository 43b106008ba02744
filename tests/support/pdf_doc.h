// A small PDF document written object by object, with real cross-reference
// data (classic tables or cross-reference streams) at the offsets where the
// objects stand, or data that is deliberately wrong, cut or missing: for
// tests that need the file's cross-reference data, or readers that read the
// file without repairs.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace quire_test {

// How a classic section differs from the truth.
struct section_options {
  std::set<long> free;                 // numbers given as free, whatever stands in the file
  std::map<long, std::size_t> offset;  // numbers given this offset instead of their own
  long shift = 0;                      // added to every offset (a wrong table)
  long from = 0;                       // the first number the section covers
  std::size_t cut = 0;                 // when not 0: the file ends this many bytes into the section
};

struct pdf_doc {
  std::string bytes = "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n";
  std::map<long, std::size_t> at;                   // object number -> offset of its newest header
  std::map<long, std::pair<long, long>> in_stream;  // compressed: number -> (object stream, index)
  std::size_t last_section = 0;                     // offset of the last section written, 0 for none

  // "N G obj\n<body>\nendobj\n"; without endobj when end is false.
  pdf_doc &obj(long n, const std::string &body, bool end = true, long gen = 0) {
    at[n] = bytes.size();
    in_stream.erase(n);
    bytes += std::to_string(n) + " " + std::to_string(gen) + " obj\n" + body + (end ? "\nendobj\n" : "\n");
    return *this;
  }
  pdf_doc &stream(long n, const std::string &dict, const std::string &data) {
    return obj(n, "<< " + dict + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream");
  }
  pdf_doc &raw(const std::string &text) {
    bytes += text;
    return *this;
  }

  // 'objstm()' - object stream n holding the members in order (each an
  // object number and its text), whose index lists the first `listed` of
  // them (and /N says so). The members listed are recorded as compressed
  // objects.
  pdf_doc &objstm(long n, const std::vector<std::pair<long, std::string>> &members, std::size_t listed) {
    std::string index, objects;
    for (std::size_t k = 0; k < members.size(); ++k) {
      if (k < listed) index += std::to_string(members[k].first) + " " + std::to_string(objects.size()) + " ";
      objects += members[k].second + "\n";
    }
    stream(n, "/Type /ObjStm /N " + std::to_string(listed) + " /First " + std::to_string(index.size()), index + objects);
    for (std::size_t k = 0; k < listed && k < members.size(); ++k) {
      in_stream[members[k].first] = {n, static_cast<long>(k)};
      at.erase(members[k].first);
    }
    return *this;
  }

  long size() const {
    long s = at.empty() ? 1 : at.rbegin()->first + 1;
    if (!in_stream.empty()) s = std::max(s, in_stream.rbegin()->first + 1);
    return s;
  }

  // 'section()' - append a classic cross-reference section of the numbers
  // from o.from on (those without an object given as free), a trailer with
  // the entries and /Size (and /Prev when an earlier section was written),
  // startxref and %%EOF.
  pdf_doc &section(const std::string &trailer, const section_options &o = {}) {
    const std::size_t x = bytes.size();
    std::string s = "xref\n" + std::to_string(o.from) + " " + std::to_string(size() - o.from) + "\n";
    for (long n = o.from; n < size(); ++n) {
      char line[32];
      auto it = at.find(n);
      auto moved = o.offset.find(n);
      if (n == 0)
        std::snprintf(line, sizeof line, "0000000000 65535 f \n");
      else if (moved != o.offset.end())
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", moved->second);
      else if (it == at.end() || o.free.count(n))
        std::snprintf(line, sizeof line, "0000000000 00001 f \n");
      else
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", static_cast<std::size_t>(static_cast<long>(it->second) + o.shift));
      s += line;
    }
    s += "trailer\n<< /Size " + std::to_string(size()) + " " + trailer +
         (last_section ? " /Prev " + std::to_string(last_section) : std::string()) + " >>\nstartxref\n" +
         std::to_string(x) + "\n%%EOF\n";
    if (o.cut) s.resize(std::min(o.cut, s.size()));
    bytes += s;
    last_section = x;
    return *this;
  }

  // 'table()' - the file with one classic section of every number.
  std::string table(const std::string &trailer, const section_options &o = {}) const {
    pdf_doc d = *this;
    d.last_section = 0;
    return d.section(trailer, o).bytes;
  }

  // 'xref_stream()' - the file ended by a cross-reference stream, object n
  // (after every other object), whose dictionary holds the given entries
  // besides its own and whose /Type is written as type.
  std::string xref_stream(long n, const std::string &entries, const std::string &type = "/XRef") const {
    pdf_doc d = *this;
    const std::size_t x = d.bytes.size();
    d.at[n] = x;
    const long size = d.size();
    std::string data;
    auto put = [&data](std::uint64_t v, int width) {
      for (int k = width - 1; k >= 0; --k) data += static_cast<char>((v >> (8 * k)) & 0xFF);
    };
    for (long k = 0; k < size; ++k) {
      auto it = d.at.find(k);
      auto c = d.in_stream.find(k);
      if (c != d.in_stream.end()) {
        put(2, 1), put(static_cast<std::uint64_t>(c->second.first), 4), put(static_cast<std::uint64_t>(c->second.second), 2);
      } else if (it != d.at.end()) {
        put(1, 1), put(it->second, 4), put(0, 2);
      } else {
        put(0, 1), put(0, 4), put(k == 0 ? 65535 : 1, 2);
      }
    }
    d.bytes += std::to_string(n) + " 0 obj\n<< /Type " + type + " /Size " + std::to_string(size) + " /W [1 4 2] " +
               entries + " /Length " + std::to_string(data.size()) + " >>\nstream\n" + data + "\nendstream\nendobj\n";
    return d.bytes + "startxref\n" + std::to_string(x) + "\n%%EOF\n";
  }
};

}  // namespace quire_test
