// An input far larger than the memory a run may take: a document of some
// 2 GB, twenty pages each with an image of 100 MiB, linearized in a child
// process whose data segment is limited to 512 MiB (RLIMIT_DATA counts the
// heap and private writable mappings, not a read-only mapping of a file). A
// run that held its input in the heap would fail with "out of memory
// reading"; the output must be linearized (quire_check, and qpdf when it is
// installed) and carry every image, whole, on its own page.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <set>
#include <string>

#include "analyze/analyze_document.h"
#include "core/error.h"
#include "hostile/guard.h"
#include "hostile/large_document.h"
#include "hostile/probe.h"
#include "support/test_support.h"

namespace {

using quire_hostile::image_mark;
using quire_hostile::image_mark_size;
using quire_hostile::large_document;
using quire_hostile::probe;

constexpr unsigned guard_seconds = 600;
constexpr rlim_t data_limit = rlim_t{512} << 20;

// 'free_bytes()' - room left for an unprivileged writer in the folder.
std::uint64_t free_bytes(const std::string &dir) {
  struct statvfs fs {};
  if (statvfs(dir.c_str(), &fs) != 0) return 0;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

bool all_zero(const unsigned char *p, std::int64_t n) {
  static const unsigned char zeros[1 << 16] = {};
  for (std::int64_t done = 0; done < n;) {
    const std::size_t step = static_cast<std::size_t>(std::min<std::int64_t>(n - done, sizeof zeros));
    if (std::memcmp(p + done, zeros, step) != 0) return false;
    done += static_cast<std::int64_t>(step);
  }
  return true;
}

TEST(LargeInput, LinearizedUnderADataLimitFarBelowItsSize) {
  if (quire_hostile::address_sanitizer) GTEST_SKIP() << "the sanitizer's own mappings do not fit under a data limit";
  const large_document doc;  // holes for the image data: the input takes almost no room
  const std::int64_t size = quire_hostile::large_document_size(doc);
  ASSERT_GT(size, std::int64_t{2000} << 20);
  quire_test::temp_dir dir;
  // The output is written out in full; room for the input too, in case the
  // file system keeps no holes.
  const std::uint64_t need = 2 * static_cast<std::uint64_t>(size) + (std::uint64_t{256} << 20);
  if (const std::uint64_t room = free_bytes(dir.path().string()); room < need)
    GTEST_SKIP() << "the disk has " << (room >> 20) << " MiB free under " << dir.path() << ", the test needs "
                 << (need >> 20) << " MiB";
  const std::string in = dir.file("large.pdf"), out = dir.file("large-out.pdf");
  ASSERT_EQ(quire_hostile::write_large_document(in, doc), "");

  auto r = quire_hostile::run_guarded(
      [&]() -> std::string {
        const rlimit lim{data_limit, data_limit};
        if (setrlimit(RLIMIT_DATA, &lim) != 0) return "setrlimit failed";
        return quire_hostile::probe_optimize(in, out).serialize();
      },
      guard_seconds, 0);
  ASSERT_TRUE(r.ok()) << r.describe();
  const probe p = probe::parse(r.out);
  ASSERT_EQ(p.rc, 1) << p.describe();
  EXPECT_EQ(p.out_check, 1) << p.describe();
  if (quire_test::tool_available("qpdf")) {
    const auto q = quire_test::run_command("qpdf --check-linearization " + quire_test::shell_quote(out), true);
    EXPECT_EQ(q.status, 0) << q.out;
    EXPECT_NE(q.out.find("no linearization errors"), std::string::npos) << q.out;
  }

  // Every image once, on its own page, with all its bytes: its marks at
  // both ends and the zeros of the holes between them.
  quire::run_state run;
  run.input_path = out.c_str();
  run.output_path = in.c_str();
  ASSERT_TRUE(quire::analyze_document(run)) << quire::g_err;
  EXPECT_EQ(run.page_count, doc.pages);
  std::set<int> seen;
  const std::int64_t n = doc.image_bytes();
  const auto mark = static_cast<std::int64_t>(image_mark_size);
  for (const quire::obj_entry &e : run.table.entries) {
    if (!e.has_stream || e.data_len < mark) continue;
    const std::string head(reinterpret_cast<const char *>(e.stream_data), image_mark_size);
    if (head.compare(0, 5, "page ") != 0) continue;
    ASSERT_EQ(e.used_by.size(), 1u) << head;
    const int page = e.used_by[0];
    EXPECT_TRUE(seen.insert(page).second) << head;
    EXPECT_EQ(head, image_mark(page, false));
    ASSERT_EQ(e.data_len, n) << head;
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(e.stream_data + n - mark), image_mark_size),
              image_mark(page, true));
    EXPECT_TRUE(all_zero(e.stream_data + mark, n - 2 * mark)) << head;
  }
  EXPECT_EQ(static_cast<int>(seen.size()), doc.pages);
}

}  // namespace
