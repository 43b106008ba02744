// Hostile files: numbers that overflow 64 bits in a linearization
// dictionary, a 4 GiB sparse file, and a file cut at every one of its first
// 1,000 offsets. Each runs in a guarded child (see guard.h).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "hostile/guard.h"
#include "hostile/hostile_inputs.h"
#include "hostile/probe.h"
#include "support/test_support.h"

// Under AddressSanitizer, which sets no address-space limit of its own, an
// allocation above 3 GiB fails as it would under the limit of guard.h.
extern "C" __attribute__((visibility("default"))) const char *__asan_default_options() {
  return "allocator_may_return_null=1:max_allocation_size_mb=3072";
}

namespace {

using quire_hostile::probe;
using quire_test::temp_dir;

constexpr unsigned guard_seconds = 300;

probe check_guarded(const std::string &path) {
  auto r = quire_hostile::run_guarded([&] { return quire_hostile::probe_check(path).serialize(); }, guard_seconds);
  EXPECT_TRUE(r.ok()) << r.describe();
  return probe::parse(r.out);
}

// Values past the signed 64-bit range read as no number (-1), and the
// message says which value failed.
TEST(HostileFile, OverflowingNumbersInTheLinearizationDictionary) {
  const std::string big = "99999999999999999999";
  const std::string edge = "9223372036854775808";  // one past the largest signed 64-bit value
  struct number_case {
    std::string values;  // /L is filled in with the real size where it says SIZE
    std::string message;
  };
  const number_case cases[] = {
      {"/L " + big + " /H [10 20] /O 5 /E 100 /N 1 /T 200", "/L mismatch: declared -1 vs actual 1024"},
      {"/L " + edge + " /H [10 20] /O 5 /E 100 /N 1 /T 200", "/L mismatch: declared -1 vs actual 1024"},
      {"/L SIZE /H [" + big + " 20] /O 5 /E 100 /N 1 /T 200", "/H array does not contain valid offset and length"},
      {"/L SIZE /H [10 " + edge + "] /O 5 /E 100 /N 1 /T 200", "/H array does not contain valid offset and length"},
      {"/L SIZE /H [10 20] /O " + big + " /E 100 /N 1 /T 200", "/O value invalid"},
      {"/L SIZE /H [10 20] /O 5 /E " + big + " /N 1 /T 200", "/E value invalid (-1)"},
      {"/L SIZE /H [10 20] /O 5 /E 9223372036854775807 /N 1 /T 200", "/E value invalid (9223372036854775807)"},
      {"/L SIZE /H [10 20] /O 5 /E 100 /N -" + edge + " /T 200", "/N value invalid (-1)"},
      {"/L SIZE /H [10 20] /O 5 /E 100 /N 1 /T -9223372036854775807", "/T value invalid (-9223372036854775807)"},
      {"/L SIZE /H [10 20] /O 5 /E 100 /N 1 /T " + big, "/T value invalid (-1)"},
      {"/L SIZE /H [10 20] /O 5 /E 100 /N 1 /T 200", ""},
  };
  temp_dir dir;
  for (const number_case &c : cases) {
    SCOPED_TRACE(c.values);
    std::string values = c.values;
    if (auto at = values.find("SIZE"); at != std::string::npos) values.replace(at, 4, "1024");
    const std::string path = dir.file("head.pdf");
    quire_test::write_file(path, quire_hostile::linearized_head(values, 1024));
    probe p = check_guarded(path);
    EXPECT_EQ(quire_hostile::sound_check(p), "");
    EXPECT_EQ(p.rc, c.message.empty() ? 1 : 0);
    EXPECT_EQ(p.msg, c.message);
  }
}

// A 4 GiB file of which only the head is written. The check reads 1023
// bytes and the size, so it judges the file as it would a small one. The
// optimizer, which maps its input whole, finds no room for it in its 3 GiB of
// address space, nor for a copy, and says so; where no limit is set (under
// AddressSanitizer) it maps the file and reads it through, zeros and all,
// and judges it like any other: its head holds no page.
TEST(HostileFile, SparseFileOfFourGiB) {
  temp_dir dir;
  const std::string path = dir.file("sparse.pdf");
  const long long size = (4ll << 30) + 1;
  {
    const std::string head = quire_hostile::linearized_head(
        "/L " + std::to_string(size) + " /H [1100 200] /O 5 /E 4000 /N 1 /T 4294967000", 1024);
    quire_test::write_file(path, head);
    const int fd = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    ::close(fd);
  }
  probe c = check_guarded(path);
  EXPECT_EQ(c.rc, 1) << c.describe();

  const std::string out = dir.file("out.pdf");
  auto r = quire_hostile::run_guarded([&] { return quire_hostile::probe_optimize(path, out).serialize(); },
                                      guard_seconds);
  ASSERT_TRUE(r.ok()) << r.describe();
  probe p = probe::parse(r.out);
  EXPECT_EQ(quire_hostile::sound_optimize(p), "");
  EXPECT_EQ(p.rc, 0);
  if (quire_hostile::address_sanitizer) {
    EXPECT_EQ(p.msg, "failed to find valid pages in '" + path + "' (found 0)");
  } else {
    EXPECT_EQ(p.msg, "out of memory reading '" + path + "'");
  }
}

// A file cut at any of its first 1,000 offsets gives a failure with a known
// message or a success with a linearized output, never a crash; a cut
// linearized file is no longer linearized. Both a plain file and a
// linearized one are cut.
TEST(HostileFile, TruncatedAtEveryOffset) {
  temp_dir dir;
  const std::string plain = quire_hostile::tidy_document();
  const std::string src = dir.file("src.pdf"), lin = dir.file("lin.pdf");
  quire_test::write_file(src, plain);
  ASSERT_EQ(quire_optimize(src.c_str(), lin.c_str()), 1) << quire_last_error();
  const std::string linearized = quire_test::read_file(lin);
  ASSERT_GT(linearized.size(), 1000u);

  for (const std::string *whole : {&plain, &linearized}) {
    const std::string full = *whole;
    auto r = quire_hostile::run_guarded(
        [&]() -> std::string {
          const std::string cut = dir.file("cut.pdf"), out = dir.file("cut-out.pdf");
          const std::size_t last = full.size() < 1000 ? full.size() : 1000;
          for (std::size_t k = 0; k <= last; ++k) {
            quire_test::write_file(cut, full.substr(0, k));
            const probe c = quire_hostile::probe_check(cut);
            if (std::string e = quire_hostile::sound_check(c); !e.empty())
              return "check of " + std::to_string(k) + " bytes: " + e;
            if (whole == &linearized && c.rc != 0) return "cut linearized file of " + std::to_string(k) + " bytes passes";
            if (std::string e = quire_hostile::sound_optimize(quire_hostile::probe_optimize(cut, out)); !e.empty())
              return "optimize of " + std::to_string(k) + " bytes: " + e;
          }
          return "";
        },
        guard_seconds);
    EXPECT_TRUE(r.ok()) << r.describe();
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
