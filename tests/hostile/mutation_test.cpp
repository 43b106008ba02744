// Seeded mutations of real files: bits flipped, chunks cut or doubled,
// bytes inserted (so that offsets shift), numbers changed (offsets, /Length,
// huge values), endobj and endstream removed, names escaped, object-stream
// indexes changed. Whatever quire does with a mutated file must be sound (a
// known message, or a linearized output; see probe.h), and when it writes a
// file, other readers must find there what they find in the mutated input:
// qpdf counts as many pages in both, and qpdf --check reports nothing about
// the output that it does not report about the input. A run that writes
// fewer pages, or a broken object, without a word is what this hunts.
//
// A short run by default; QUIRE_MUTATIONS=N runs N mutations of each file
// (and QUIRE_MUTATION_SEED another seed) and prints the counts;
// QUIRE_MUTATION_KEEP=DIR keeps each mutated file that fails there.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "hostile/guard.h"
#include "hostile/probe.h"
#include "support/readers.h"
#include "support/test_support.h"

namespace {

using quire_hostile::probe;
using namespace quire_test;

constexpr unsigned guard_seconds = 300;

// Files of several producers and shapes: a classic table, object streams
// with a cross-reference stream, inherited resources, an incremental update.
const char *const mutated_files[] = {
    "mutool-create-tiny-2p.pdf",
    "xdvipdfmx-xput-tiny.pdf",
    "cairo18-beamerlogo-tiny.pdf",
    "gs10-pdfwrite-handwritten-ps.pdf",
    "pikepdf-inherited-resources-objstm-cairo.pdf",
    "visio2019-bjfu-use-case-hybrid.pdf",
};

int env_int(const char *name, int fallback) {
  const char *v = std::getenv(name);
  return v && *v ? std::atoi(v) : fallback;
}

// 'inflated()' - the zlib data inflated, or "" when it does not inflate.
std::string inflated(const std::string &z) {
  std::string out(z.size() * 8 + 4096, '\0');
  for (int attempt = 0; attempt < 6; ++attempt) {
    uLongf len = static_cast<uLongf>(out.size());
    const int rc = uncompress(reinterpret_cast<Bytef *>(out.data()), &len,
                              reinterpret_cast<const Bytef *>(z.data()), static_cast<uLong>(z.size()));
    if (rc == Z_OK) return out.substr(0, len);
    if (rc != Z_BUF_ERROR) return "";
    out.resize(out.size() * 4);
  }
  return "";
}

std::string deflated(const std::string &data) {
  uLongf len = compressBound(static_cast<uLong>(data.size()));
  std::string out(len, '\0');
  compress(reinterpret_cast<Bytef *>(out.data()), &len, reinterpret_cast<const Bytef *>(data.data()),
           static_cast<uLong>(data.size()));
  return out.substr(0, len);
}

// The kinds of problem qpdf --check reports that the test tells apart.
enum class problem_kind {
  hint_tables,  // the hint tables disagree with the objects qpdf reads
  syntax,       // an object's text does not parse (qpdf reads it leniently)
  stream_data,  // a stream's data does not decode to its end
  other,
};

problem_kind kind_of(const std::string &problem) {
  for (const char *text : {"hint table", "end of first page section (/E) mismatch", "object count mismatch for page",
                           "while checking linearization data"})
    if (problem.find(text) != std::string::npos) return problem_kind::hint_tables;
  for (const char *text :
       {"unknown token while reading object", "unexpected )", "unexpected >", "invalid character", "expected endobj",
        "treating unexpected", "too many errors", "expected dictionary key", "parse error while reading object",
        "unexpected EOF", "EOF while reading token", "unexpected dictionary close token", "duplicated key",
        "EOF after endobj", "unexpected brace"})
    if (problem.find(text) != std::string::npos) return problem_kind::syntax;
  if (problem.find("input stream is complete but output may still be valid") != std::string::npos)
    return problem_kind::stream_data;
  return problem_kind::other;
}

// 'made_up_pages()' - whether qpdf took a /Kids element that is no
// reference for a page of its own.
bool made_up_pages(const qpdf_report &in) {
  for (const std::string &p : in.problems)
    if (p.find("is direct; converting to indirect") != std::string::npos) return true;
  return false;
}

// 'new_problems()' - what qpdf --check reports about the output but not
// about the input. An object whose text does not parse in the input may
// draw other parse warnings once rewritten (its references renumbered, its
// length changed), so the output's syntax problems count only where the
// input has none; and qpdf judges the hint tables by its lenient reading of
// such objects, so they may disagree where any other problem stands. A
// stream whose length qpdf recovers in the input is not decoded there, while
// the output states its length: data that does not decode to its end (cut
// or damaged) is then reported of the output alone, the same bytes as the
// input's.
std::vector<std::string> new_problems(const qpdf_report &in, const qpdf_report &out) {
  bool input_syntax = false, output_other = false, input_recovered = false;
  for (const std::string &p : in.problems) {
    input_syntax |= kind_of(p) == problem_kind::syntax;
    input_recovered |= p.find("recovered stream length") != std::string::npos;
  }
  for (const std::string &p : out.problems) output_other |= kind_of(p) != problem_kind::hint_tables;
  std::vector<std::string> fresh;
  for (const std::string &p : out.problems) {
    if (in.has(p)) continue;
    const problem_kind k = kind_of(p);
    if (k == problem_kind::syntax && input_syntax) continue;
    if (k == problem_kind::stream_data && input_recovered) continue;
    if (k == problem_kind::hint_tables && output_other) continue;
    fresh.push_back(p);
  }
  return fresh;
}

// The mutations, each of which changes the file in one place.
class mutator {
 public:
  explicit mutator(std::uint32_t seed) : rng_(seed) {}

  // 'mutate()' - one mutation of pdf; *kind names it.
  std::string mutate(std::string pdf, std::string *kind) {
    static const char *const kinds[] = {"flip", "cut", "double", "insert", "number", "keyword", "escape", "index"};
    for (;;) {
      const int k = static_cast<int>(pick(std::size(kinds)));
      *kind = kinds[k];
      if (apply(k, pdf)) return pdf;
    }
  }

 private:
  std::size_t pick(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(rng_() % n); }

  // 'occurrence()' - the position of a random occurrence of what in s, or npos.
  std::size_t occurrence(const std::string &s, const std::string &what) {
    std::vector<std::size_t> at;
    for (std::size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) at.push_back(p);
    return at.empty() ? std::string::npos : at[pick(at.size())];
  }

  bool apply(int k, std::string &s) {
    const std::size_t n = s.size();
    switch (k) {
      case 0: {  // one bit flipped
        s[pick(n)] ^= static_cast<char>(1 << pick(8));
        return true;
      }
      case 1: {  // a chunk cut out
        const std::size_t at = pick(n), len = 1 + pick(64);
        s.erase(at, len);
        return true;
      }
      case 2: {  // a chunk doubled
        const std::size_t at = pick(n), len = 1 + pick(256);
        s.insert(at, s.substr(at, len));
        return true;
      }
      case 3: {  // a few bytes inserted: every later offset shifts
        std::string bytes;
        for (std::size_t i = 1 + pick(8); i > 0; --i) bytes += static_cast<char>(pick(256));
        s.insert(pick(n), bytes);
        return true;
      }
      case 4: {  // a number changed: an offset, a /Length, a count, or a huge value
        std::vector<std::size_t> runs;
        for (std::size_t i = 0; i < n; ++i)
          if (std::isdigit(static_cast<unsigned char>(s[i])) && (i == 0 || !std::isdigit(static_cast<unsigned char>(s[i - 1]))))
            runs.push_back(i);
        if (runs.empty()) return false;
        const std::size_t at = runs[pick(runs.size())];
        std::size_t end = at;
        while (end < n && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
        static const char *const huge[] = {"99999999999999999999", "4294967296", "0", "8388608"};
        const long long old_value = std::stoll(s.substr(at, std::min<std::size_t>(end - at, 12)));
        const std::string value = pick(4) == 0 ? huge[pick(4)]
                                               : std::to_string(std::max(0LL, old_value + static_cast<long long>(pick(21)) - 10));
        s.replace(at, end - at, value);
        return true;
      }
      case 5: {  // a keyword removed
        static const std::string words[] = {"endobj", "endstream"};
        const std::string &word = words[pick(2)];
        const std::size_t at = occurrence(s, word);
        if (at == std::string::npos) return false;
        s.erase(at, word.size());
        return true;
      }
      case 6: {  // a letter of a name written as a #-escape
        const std::size_t slash = occurrence(s, "/");
        if (slash == std::string::npos || slash + 1 >= n || !std::isalpha(static_cast<unsigned char>(s[slash + 1])))
          return false;
        std::size_t end = slash + 1;
        while (end < n && std::isalnum(static_cast<unsigned char>(s[end]))) ++end;
        const std::size_t at = slash + 1 + pick(end - slash - 1);
        char esc[4];
        std::snprintf(esc, sizeof esc, "#%02X", static_cast<unsigned char>(s[at]));
        s.replace(at, 1, esc);
        return true;
      }
      case 7: {  // an object stream's index or /N changed
        const std::size_t type = occurrence(s, "/ObjStm");
        if (type == std::string::npos) return false;
        const std::size_t kw = s.find("stream", type + 7);
        if (kw == std::string::npos) return false;
        std::size_t data = kw + 6;
        if (s.compare(data, 2, "\r\n") == 0)
          data += 2;
        else if (data < n && (s[data] == '\n' || s[data] == '\r'))
          ++data;
        const std::size_t end = s.find("endstream", data);
        if (end == std::string::npos) return false;
        if (pick(3) == 0) {  // /N one smaller
          const std::size_t nkey = s.rfind("/N ", kw);
          if (nkey == std::string::npos || nkey < type - 200) return false;
          std::size_t d = nkey + 3, e = d;
          while (e < n && std::isdigit(static_cast<unsigned char>(s[e]))) ++e;
          if (e == d) return false;
          s.replace(d, e - d, std::to_string(std::max(0LL, std::stoll(s.substr(d, e - d)) - 1)));
          return true;
        }
        std::string decoded = inflated(s.substr(data, end - data));
        if (decoded.empty()) return false;
        // A number of the index (its first few hundred bytes) moved by a little.
        std::vector<std::size_t> runs;
        for (std::size_t i = 0; i < std::min<std::size_t>(decoded.size(), 400); ++i)
          if (std::isdigit(static_cast<unsigned char>(decoded[i])) &&
              (i == 0 || !std::isdigit(static_cast<unsigned char>(decoded[i - 1]))))
            runs.push_back(i);
        if (runs.empty()) return false;
        const std::size_t at = runs[pick(runs.size())];
        std::size_t e = at;
        while (e < decoded.size() && std::isdigit(static_cast<unsigned char>(decoded[e]))) ++e;
        const long long v = std::stoll(decoded.substr(at, std::min<std::size_t>(e - at, 12)));
        decoded.replace(at, e - at, std::to_string(std::max(0LL, v + static_cast<long long>(pick(9)) - 4)));
        s.replace(data, end - data, deflated(decoded) + "\n");
        return true;
      }
    }
    return false;
  }

  std::mt19937 rng_;
};

TEST(Mutations, WrittenFilesShowWhatReadersShowInTheInput) {
  const std::string corpus = corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  const int per_file = env_int("QUIRE_MUTATIONS", 16);
  const std::uint32_t seed = static_cast<std::uint32_t>(env_int("QUIRE_MUTATION_SEED", 16));

  std::map<std::string, int> outcomes;  // by what happened
  temp_dir dir;
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  for (const char *file : mutated_files) {
    const std::string original = read_file(corpus + "/" + file);
    mutator m(seed ^ static_cast<std::uint32_t>(std::hash<std::string>()(file)));
    for (int round = 0; round < per_file; ++round) {
      std::string kind;
      const std::string mutated = m.mutate(original, &kind);
      write_file(in, mutated);
      SCOPED_TRACE(std::string(file) + ", mutation " + std::to_string(round) + " (" + kind + ")");

      auto r = quire_hostile::run_guarded([&] { return quire_hostile::probe_optimize(in, out).serialize(); },
                                          guard_seconds);
      ASSERT_TRUE(r.ok()) << r.describe();
      const probe p = probe::parse(r.out);
      const std::string wrong = quire_hostile::sound_optimize(p);
      EXPECT_EQ(wrong, "");
      if (p.rc != 1) {
        // Counted apart: a refusal of a file that qpdf still reads pages of.
        const bool qpdf_reads = qpdf_page_count(in) > 0;
        ++outcomes["refused" + std::string(qpdf_reads ? " (qpdf reads pages)" : "") + ": " +
                   quire::error_row(p.kind).format];
        continue;
      }

      // Written: qpdf sees the same number of pages, and no new problem.
      const int in_pages = qpdf_page_count(in), out_pages = qpdf_page_count(out);
      EXPECT_GT(out_pages, 0) << "qpdf cannot read the output";
      if (in_pages <= 0) {
        ++outcomes["written; qpdf reads no page of the input"];
        continue;
      }
      const qpdf_report in_check = qpdf_check(in), out_check = qpdf_check(out);
      if (made_up_pages(in_check)) {
        // qpdf makes a page of every element of /Kids that is no reference
        // (a number, a word); the other readers, like quire, do not.
        ++outcomes["written; qpdf makes pages of kids that are no references"];
        continue;
      }
      EXPECT_EQ(out_pages, in_pages) << "the output has another number of pages";
      for (const std::string &e : out_check.errors)
        EXPECT_TRUE(in_check.has(e)) << "qpdf --check finds an error in the output only: " << e;
      int fresh = 0;
      for (const std::string &problem : new_problems(in_check, out_check)) {
        ++fresh;
        ADD_FAILURE() << "qpdf --check of the output only: " << problem;
      }
      const bool wrong_output = fresh || out_pages != in_pages;
      ++outcomes[wrong_output ? "written wrong" : "written, as qpdf reads the input"];
      if (wrong_output && std::getenv("QUIRE_MUTATION_KEEP"))
        write_file(std::string(std::getenv("QUIRE_MUTATION_KEEP")) + "/" + file + "." + std::to_string(round) + ".pdf",
                   mutated);
    }
  }
  std::string counts;
  for (const auto &[what, n] : outcomes) counts += "  " + std::to_string(n) + "  " + what + "\n";
  std::printf("mutations of %zu files, %d each, seed %u:\n%s", std::size(mutated_files), per_file, seed,
              counts.c_str());
}

}  // namespace
