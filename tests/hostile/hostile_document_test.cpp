// Hostile documents through quire_optimize, each in a child process under an
// address-space limit and an alarm: no crash, no hang, no unbounded memory,
// and a known message where the run fails.
//
// The alarms are guards against hangs, set far above what the cases cost
// (bench/hostile.cpp measures that); they do not time anything.
#include <gtest/gtest.h>

#include <functional>

#include "hostile/guard.h"
#include "hostile/hostile_inputs.h"
#include "hostile/probe.h"
#include "support/test_support.h"

namespace {

using quire_hostile::probe;
using quire_test::temp_dir;

constexpr unsigned guard_seconds = 300;

struct hostile_case {
  const char *name;
  std::function<std::string()> make;
};

// 'optimize_guarded()' - write the document, optimize it in a guarded child
// and return what the call did. Fails the test when the child did not end
// normally.
probe optimize_guarded(const std::string &pdf, const temp_dir &dir) {
  const std::string in = dir.file("in.pdf"), out = dir.file("out.pdf");
  quire_test::write_file(in, pdf);
  auto r = quire_hostile::run_guarded([&] { return quire_hostile::probe_optimize(in, out).serialize(); },
                                      guard_seconds);
  EXPECT_TRUE(r.ok()) << r.describe();
  return probe::parse(r.out);
}

// Shapes that the analysis must take in its stride: each is a usable
// document, so each run succeeds and writes a linearized file.
TEST(HostileDocument, StructuresPastTheirBoundsStillLinearize) {
  const hostile_case cases[] = {
      {"page tree that names itself", quire_hostile::looping_tree},
      {"/Parent chain that loops", quire_hostile::parent_loop},
      {"subtree named 3 times at each of 30 levels", [] { return quire_hostile::repeated_subtree(30, 3); }},
      {"subtree named 5000 times", [] { return quire_hostile::repeated_subtree(1, 5000); }},
      {"references and nesting 100000 deep", [] { return quire_hostile::deep_references(100000); }},
      {"/Parent chain 100000 long", [] { return quire_hostile::long_parent_chain(100000); }},
      {"/Kids with 2000000 entries", [] { return quire_hostile::many_kids(2000000, false); }},
      {"numbers past 64 bits everywhere", quire_hostile::overflowing_numbers},
  };
  for (const hostile_case &c : cases) {
    SCOPED_TRACE(c.name);
    temp_dir dir;
    probe p = optimize_guarded(c.make(), dir);
    EXPECT_EQ(quire_hostile::sound_optimize(p), "");
    EXPECT_EQ(p.rc, 1) << p.describe();
  }
}

// More pages than the page list holds: the first 262144 are linearized.
TEST(HostileDocument, PagesBeyondThePageLimitAreLeftOut) {
  temp_dir dir;
  probe p = optimize_guarded(quire_hostile::many_kids(262144 + 1000, true), dir);
  ASSERT_EQ(p.rc, 1) << p.describe();
  const std::string out = quire_test::read_file(dir.file("out.pdf"));
  EXPECT_NE(out.substr(0, 1024).find("/N 262144 "), std::string::npos);
}

// An object stream whose data inflates past the 256 MiB cap is not
// expanded: it stays a stream object and the pages around it are written.
TEST(HostileDocument, ObjectStreamBombStaysUnexpanded) {
  const std::string pdf = quire_hostile::object_stream_bomb(300ull << 20);
  ASSERT_LT(pdf.size(), 400u * 1024);
  temp_dir dir;
  probe p = optimize_guarded(pdf, dir);
  ASSERT_EQ(p.rc, 1) << p.describe();
  EXPECT_EQ(p.out_check, 1);
  // The bomb is carried over as it came, not inflated into the output.
  EXPECT_LT(quire_test::fs::file_size(dir.file("out.pdf")), 2 * pdf.size());
}

// Just under the cap, with /N as large as the decoded data: the stream is
// expanded within the address-space guard, whatever the count claims.
TEST(HostileDocument, ObjectStreamUnderTheCapClaimingMillionsOfMembers) {
  const std::string pdf = quire_hostile::object_stream_bomb(250ull << 20, 250ull << 20);
  temp_dir dir;
  probe p = optimize_guarded(pdf, dir);
  EXPECT_EQ(quire_hostile::sound_optimize(p), "");
  EXPECT_EQ(p.rc, 1) << p.describe();
}

// Object numbers up to 8388607 are taken; larger ones refuse the document
// with the largest number in the message; numbers beyond 64 bits are no
// object headers at all.
TEST(HostileDocument, ObjectNumbersAtAndPastTheLimit) {
  struct number_case {
    const char *num;
    int rc;
    const char *max_in_message;
  };
  const number_case cases[] = {
      {"8388607", 1, nullptr},
      {"8388608", 0, "8388608"},
      {"2147483648", 0, "2147483648"},
      {"9223372036854775807", 0, "9223372036854775807"},
      {"9223372036854775808", 1, nullptr},
      {"99999999999999999999", 1, nullptr},
  };
  for (const number_case &c : cases) {
    SCOPED_TRACE(c.num);
    temp_dir dir;
    probe p = optimize_guarded(quire_hostile::numbered_object(c.num), dir);
    EXPECT_EQ(quire_hostile::sound_optimize(p), "");
    EXPECT_EQ(p.rc, c.rc) << p.describe();
    if (c.max_in_message)
      EXPECT_EQ(p.msg, std::string("object numbers out of range (max ") + c.max_in_message + ") in '" +
                           dir.file("in.pdf") + "'");
  }
}

}  // namespace
