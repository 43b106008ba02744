// The analysis half of a run: the argument check, loading the input, the
// encryption scans, and every message these stages and the page tree raise.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "analyze/analyze_document.h"
#include "analyze/detect_encryption.h"
#include "core/error.h"
#include "pdf_fixture.h"

#if defined(__SANITIZE_ADDRESS__)
#define QUIRE_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QUIRE_TEST_SANITIZED 1
#endif
#endif

namespace quire_test {
namespace {

const std::string em_dash = "\xE2\x80\x94";

// A one-page document that analyses cleanly.
pdf_builder one_page() {
  pdf_builder b = catalog_and_root("3 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R /Contents 4 0 R >>");
  b.stream(4, "<< /Length 8 >>", "BT ET q Q");
  return b;
}

std::string analyse_message(const char *in, const char *out) {
  quire::run_state run;
  run.input_path = in;
  run.output_path = out;
  EXPECT_FALSE(quire::analyze_document(run));
  EXPECT_FALSE(run.input_buf);
  return quire::g_err;
}

TEST(RunFrame, ArgumentCheck) {
  temp_dir d;
  std::string in = d.file("in.pdf");
  write_file(in, one_page().trailer("/Root 1 0 R").str());
  const std::string msg = "input_path or output_path is NULL/empty";
  EXPECT_EQ(analyse_message(nullptr, "out.pdf"), msg);
  EXPECT_EQ(analyse_message("", "out.pdf"), msg);
  EXPECT_EQ(analyse_message(in.c_str(), nullptr), msg);
  EXPECT_EQ(analyse_message(in.c_str(), ""), msg);
  // Checked before anything is opened: a missing input does not matter.
  EXPECT_EQ(analyse_message(d.file("missing.pdf").c_str(), ""), msg);
}

TEST(RunFrame, SucceedsAndLeavesTheOutputAlone) {
  temp_dir d;
  std::string out = d.file("out.pdf");
  write_file(out, "old bytes");
  analysis a = analyze_bytes(one_page().trailer("/Root 1 0 R").str());
  ASSERT_TRUE(a.ok) << a.error;
  EXPECT_EQ(a.run->page_count, 1);
  EXPECT_EQ(a.run->input_len, static_cast<std::int64_t>(one_page().trailer("/Root 1 0 R").str().size()));
  EXPECT_EQ(a.run->input_buf[static_cast<std::size_t>(a.run->input_len)], 0);

  // A failing run does not touch the file at output_path.
  quire::run_state run;
  std::string in = d.file("empty.pdf");
  write_file(in, "");
  run.input_path = in.c_str();
  run.output_path = out.c_str();
  EXPECT_FALSE(quire::analyze_document(run));
  EXPECT_EQ(read_file(out), "old bytes");
}

TEST(RunFrame, CannotOpen) {
  temp_dir d;
  std::string in = d.file("missing.pdf");
  EXPECT_EQ(analyse_message(in.c_str(), "out.pdf"), "cannot open file '" + in + "'");
  // A folder opens for reading but is no file to linearize.
  std::string folder = d.path().string();
  EXPECT_EQ(analyse_message(folder.c_str(), "out.pdf"), "cannot open file '" + folder + "'");
}

TEST(RunFrame, SeekFailsOnAPipe) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string in = "/proc/self/fd/" + std::to_string(fds[0]);
  if (access(in.c_str(), R_OK) != 0) GTEST_SKIP() << "no /proc/self/fd";
  EXPECT_EQ(analyse_message(in.c_str(), "out.pdf"), "failed to seek in '" + in + "'");
  close(fds[0]);
  close(fds[1]);
}

// A sysfs attribute reports a size of one page but gives only a few bytes.
TEST(RunFrame, ShortReadIsAReadError) {
  std::string in;
  for (const char *p : {"/sys/kernel/mm/transparent_hugepage/enabled", "/sys/kernel/address_bits",
                        "/sys/kernel/profiling", "/sys/power/state"}) {
    struct stat st;
    std::ifstream f(p);
    std::string content((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (stat(p, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 &&
        static_cast<std::size_t>(st.st_size) > content.size()) {
      in = p;
      break;
    }
  }
  if (in.empty()) GTEST_SKIP() << "no sysfs file that reads short";
  EXPECT_EQ(analyse_message(in.c_str(), "out.pdf"), "read error on '" + in + "'");
}

// Inputs of 256 KiB or more are mapped rather than read. Whatever the
// size, the bytes are the file's and a NUL follows them, also when the file
// ends on a page boundary (the byte after it then lies on a page of its
// own). (That a mapped input can be rewritten in place is a test of the
// whole run: tests/interop/optimize_test.cpp.)
TEST(RunFrame, LargeInputsAreMappedWithTheirNul) {
  const std::string doc = one_page().trailer("/Root 1 0 R").str();
  const long page = sysconf(_SC_PAGESIZE);
  constexpr std::size_t mapped_from = std::size_t{256} << 10;
  for (std::size_t size : {mapped_from, mapped_from + 1, (std::size_t{2} << 20) - 1, mapped_from - 1}) {
    std::string bytes = doc + std::string(size - doc.size() - 1, ' ') + "\n";
    ASSERT_EQ(bytes.size(), size);
    analysis a = analyze_bytes(bytes);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(a.run->input_buf.mapped(), size >= mapped_from) << size;
    ASSERT_EQ(a.run->input_len, static_cast<std::int64_t>(size));
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(a.run->input_buf.get()), size), bytes) << size;
    EXPECT_EQ(a.run->input_buf[size], 0) << size;
    if (size % static_cast<std::size_t>(page) == 0) {
      EXPECT_EQ(a.run->input_buf[size + static_cast<std::size_t>(page) - 1], 0) << size;
    }
  }
}

// The message of an analysis of `in` in a child process whose address space
// has `room` bytes above what it holds once forked (the room is what the run
// may take, input included).
std::string analyse_under_address_limit(const std::string &in, rlim_t room) {
  int fds[2];
  if (pipe(fds) != 0) return "no pipe";
  pid_t pid = fork();
  if (pid < 0) return "no fork";
  if (pid == 0) {
    close(fds[0]);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    rlimit lim;
    lim.rlim_cur = lim.rlim_max = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + room;
    std::string message = "no address-space limit";
    if (setrlimit(RLIMIT_AS, &lim) == 0) {
      quire::run_state run;
      run.input_path = in.c_str();
      run.output_path = "out.pdf";
      message = quire::analyze_document(run) ? "none" : quire::g_err;
    }
    ssize_t n = write(fds[1], message.data(), message.size());
    _exit(n == static_cast<ssize_t>(message.size()) ? 0 : 1);
  }
  close(fds[1]);
  std::string message;
  char buf[512];
  for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) message.append(buf, static_cast<size_t>(n));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return "the child died by signal " + std::to_string(WTERMSIG(status));
  return message;
}

// An input that neither a mapping nor a heap block can hold: a 1 TiB sparse
// file, in a child process whose address space has room for 256 MiB more
// than it holds at the start.
TEST(RunFrame, InputTooLargeForMemory) {
#ifdef QUIRE_TEST_SANITIZED
  GTEST_SKIP() << "an address-space limit does not combine with the sanitizer";
#endif
  temp_dir d;
  std::string in = d.file("huge.pdf");
  int fd = open(in.c_str(), O_CREAT | O_WRONLY, 0600);
  ASSERT_GE(fd, 0);
  bool sparse = ftruncate(fd, off_t(1) << 40) == 0;  // 1 TiB, no block written
  close(fd);
  if (!sparse) GTEST_SKIP() << "the file system refuses a 1 TiB sparse file";
  EXPECT_EQ(analyse_under_address_limit(in, rlim_t(256) << 20), "out of memory reading '" + in + "'");
}

// Object headers inside one stream's data, none followed by its own endobj,
// each but the first inside a string that the one before it opens (so that
// none ends the object before it): each owns a copy of the text up to the
// one endobj there is. 30000 of them in 300 KB would copy several GiB; the
// table's text budget stops them.
TEST(RunFrame, MultipliedCopiesStopAtTheTextBudget) {
  pdf_builder b = catalog_and_root("3 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  std::string data;
  for (int i = 10; i < 30010; ++i) data += std::to_string(i) + " 0 obj (";
  b.stream(4, "<< >>", data);
  analysis a = analyze_bytes(b.str());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "out of memory while processing '" + *a.path + "'");
  EXPECT_FALSE(a.run->input_buf);
}

// The heap running out during the analysis, in a child process whose address
// space has room for the input and 8 MiB more.
TEST(RunFrame, HeapExhaustionDuringAnalysis) {
#ifdef QUIRE_TEST_SANITIZED
  GTEST_SKIP() << "an address-space limit does not combine with the sanitizer";
#endif
  temp_dir d;
  std::string in = d.file("many.pdf");
  pdf_builder b = catalog_and_root("3 0 R");
  b.obj(3, "<< /Type /Page /Parent 2 0 R >>");
  std::string body(10000, 'x');  // 2000 texts of 10 KB: 20 MB beyond the input
  for (int i = 10; i < 2010; ++i) b.obj(i, "(" + body + ")");
  write_file(in, b.str());
  EXPECT_EQ(analyse_under_address_limit(in, static_cast<rlim_t>(fs::file_size(in)) + (8u << 20)),
            "out of memory while processing '" + in + "'");
}

TEST(RunFrame, NoObjects) {
  for (std::string bytes : {std::string(), std::string("%"), std::string("%PDF"),
                            std::string("%PDF-1.4\njunk 1 0 obj without end\n")}) {
    analysis a = analyze_bytes(bytes);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "no valid PDF objects found in '" + *a.path + "'") << bytes;
  }
}

TEST(RunFrame, PageTreeMessages) {
  pdf_builder inline_kids = catalog_and_root("3 0 R << /Type /Page >>");
  inline_kids.obj(3, "<< /Type /Page /Parent 2 0 R >>").trailer("/Root 1 0 R");
  analysis a = analyze_bytes(inline_kids.str());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "page tree uses inline page dictionaries in /Kids " + em_dash +
                         " pages must be indirect objects ('" + *a.path + "')");

  pdf_builder no_pages = catalog_and_root("");
  no_pages.obj(3, "<< /Type /Annot >>").trailer("/Root 1 0 R");
  a = analyze_bytes(no_pages.str());
  EXPECT_FALSE(a.ok);
  EXPECT_EQ(a.error, "failed to find valid pages in '" + *a.path + "' (found 0)");
}

// Encryption: what the trailers and the cross-reference stream dictionaries
// say, each read as a dictionary. Names count decoded, keys only at the top
// level, never inside strings.
struct enc_case {
  const char *name;
  std::string bytes;
  bool refused;
};

void PrintTo(const enc_case &c, std::ostream *os) { *os << c.name; }

class Encryption : public ::testing::TestWithParam<enc_case> {};

TEST_P(Encryption, ReadsTrailersAndXrefStreams) {
  const enc_case &c = GetParam();
  const auto *in = reinterpret_cast<const unsigned char *>(c.bytes.data());
  const auto len = static_cast<std::int64_t>(c.bytes.size());
  const bool refused = quire::trailer_encrypted(in, len) || quire::xref_stream_encrypted(scan(c.bytes));
  EXPECT_EQ(refused, c.refused);
}

const std::string far = std::string(3000, ' ');

// A cross-reference stream object 9 with the given dictionary entries.
std::string xref_stream(const std::string &entries) {
  return "9 0 obj\n<< " + entries + " >>\nstream\nxx\nendstream\nendobj\n";
}

// An index array of 1500 subsections, longer than any window of bytes.
std::string long_index() {
  std::string s = "/Index [";
  for (int i = 0; i < 1500; ++i) s += std::to_string(i * 3) + " 2 ";
  return s + "]";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Encryption,
    ::testing::Values(
        enc_case{"trailer with /Encrypt", "1 0 obj<<>>endobj\ntrailer\n<< /Root 1 0 R /Encrypt 5 0 R >>\nstartxref\n9\n", true},
        enc_case{"trailer key written with an escape", "trailer\n<< /Root 1 0 R /Encr#79pt 5 0 R >>\nstartxref\n9\n", true},
        enc_case{"trailer key escaped in capitals", "trailer << /#45ncrypt 5 0 R /Size 3 >> startxref 0", true},
        enc_case{"a longer key is another key", "trailer << /EncryptMetadata true >> startxref 0", false},
        enc_case{"/Encrypt inside a string of the trailer",
                 "trailer << /Size 3 /Note (How /Encrypt keys work) >> startxref 0", false},
        enc_case{"/Encrypt as a key of a nested dictionary", "trailer << /Size 3 /X << /Encrypt 5 0 R >> >> startxref 0",
                 false},
        enc_case{"/Encrypt as a value, not a key", "trailer << /Size 3 /Filter /Encrypt >> startxref 0", false},
        enc_case{"trailer cut short is read leniently", "trailer << /Size 3 /Encrypt 5 0 R " + far, true},
        enc_case{"trailer with a value no grammar reads", "trailer << /Size 3 /X obj /Encrypt 5 0 R >> startxref 0",
                 true},
        enc_case{"/Encrypt after the last startxref",
                 "trailer << /Size 3 >> startxref 0 %%EOF " + far + "/Encrypt 5 0 R", false},
        enc_case{"/Encrypt in an ordinary object", "1 0 obj << /Encrypt 2 0 R >> endobj", false},
        enc_case{"trailer glued to a word is no keyword", "xtrailer << /Encrypt 1 0 R >> startxref", false},
        enc_case{"trailer followed by no dictionary", "trailer /Encrypt 5 0 R startxref 0", false},
        enc_case{"hybrid trailer", "trailer << /XRefStm 77 /Encrypt 3 0 R >> startxref 0", true},
        enc_case{"xref stream with /Encrypt", xref_stream("/Type /XRef /Size 10 /Encrypt 4 0 R"), true},
        enc_case{"xref stream: /Encrypt after a long array", xref_stream("/Type /XRef " + long_index() + " /Encrypt 4 0 R"),
                 true},
        enc_case{"xref stream whose type is escaped", xref_stream("/Type /X#52ef /Encrypt 4 0 R"), true},
        enc_case{"xref stream whose /Type key is escaped", xref_stream("/Ty#70e /XRef /Encrypt 4 0 R"), true},
        enc_case{"xref stream with an escaped /Encrypt", xref_stream("/Type /XRef /Encryp#74 4 0 R"), true},
        enc_case{"xref stream without /Encrypt", xref_stream("/Type /XRef /Size 10 /W [1 2 1]"), false},
        enc_case{"xref stream: /Encrypt in the stream data",
                 "9 0 obj << /Type /XRef >> stream\nxx /Encrypt endstream endobj", false},
        enc_case{"object stream with /Encrypt is no xref stream", xref_stream("/Type /ObjStm /N 1 /First 4 /Encrypt 4 0 R"),
                 false},
        enc_case{"title string mentioning /Encrypt just before an xref stream",
                 "8 0 obj << /Title (How /Encrypt keys work) >> endobj\n" + xref_stream("/Type /XRef /Size 10 /Info 8 0 R"),
                 false},
        enc_case{"short input", "/XRe", false}),
    [](const ::testing::TestParamInfo<enc_case> &i) { return "case" + std::to_string(i.index); });

// Small inputs are scanned for encryption first, large ones beside the
// object scan: either way an encryption that cannot be opened is refused
// with its reason, also for a large input with no object at all.
TEST(RunFrame, EncryptedInputRefused) {
  pdf_builder b = one_page();
  b.trailer("/Root 1 0 R /Encrypt 9 0 R");
  const std::string pad((std::size_t{2} << 20), ' ');
  const std::string no_objects = "%PDF-1.4\n" + pad + "trailer\n<< /Encrypt 9 0 R >>\nstartxref\n0\n%%EOF\n";
  for (const std::string &bytes : {b.str(), pad + b.str(), no_objects}) {
    analysis a = analyze_bytes(bytes);
    EXPECT_FALSE(a.ok);
    EXPECT_EQ(a.error, "the encryption of '" + *a.path + "' cannot be read: its encryption dictionary cannot be read")
        << bytes.size();
    EXPECT_FALSE(a.run->input_buf);
    EXPECT_TRUE(a.run->table.entries.empty());
  }
}

}  // namespace
}  // namespace quire_test
