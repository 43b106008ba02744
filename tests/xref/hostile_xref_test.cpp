// Cross-reference data that claims more than the file holds: each case ends
// in a broken fault, in a child whose address space is far below what
// trusting the claim would take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hostile/guard.h"
#include "xref/read_xref.h"
#include "xref_fixture.h"

namespace {

using quire_xref_test::file_builder;

// Address space of the child: the test program and a few MiB of data. An
// entry table or decoded data of what these files claim needs more.
constexpr std::uint64_t child_address_space = 256ull << 20;

struct hostile_case {
  const char *what;
  std::string file;
  std::string fault;  // a part of a broken fault's text
};

// 'xref_stream_file()' - one cross-reference stream of the given dictionary
// entries (after /Type /XRef) and zlib data.
std::string xref_stream_file(const std::string &dict, const std::string &data) {
  file_builder b;
  const auto at = b.here();
  const std::string packed = file_builder::deflate(data);
  b.text += "1 0 obj\n<< /Type /XRef " + dict + " /Filter /FlateDecode /Length " + std::to_string(packed.size()) +
            " >>\nstream\n" + packed + "\nendstream\nendobj\n";
  return b.finish(at);
}

std::vector<hostile_case> hostile_cases() {
  std::vector<hostile_case> cases;
  // 8,388,607 free entries of one byte each: 8 MiB of zeros in a few KiB.
  cases.push_back({"every number claimed in a few KiB",
                   xref_stream_file("/Size 8388607 /W [1 0 0]", std::string(8388607, '\0')),
                   "holds more entries than a file of"});
  // /Size far past the limit, no /Index.
  cases.push_back({"/Size of four billion", xref_stream_file("/Size 4000000000 /W [1 4 2]", std::string(7, '\1')),
                   "goes past object number 8388607"});
  // The same run listed many times: /Index sums to billions.
  std::string index = "/Index [";
  for (int i = 0; i < 2000; ++i) index += "0 8388607 ";
  cases.push_back({"/Index repeating the whole range",
                   xref_stream_file("/Size 8388607 /W [1 0 0] " + index + "]", std::string(65536, '\0')),
                   "ends after 65536 of its 16777214000 entries"});
  // A chain of 5000 sections, each naming the one before.
  {
    file_builder b;
    std::int64_t prev = -1;
    for (int i = 0; i < 5000; ++i) {
      const auto at = b.table({{'f', 0, 0, 65535}}, "/Size 1" + (prev >= 0 ? " /Prev " + std::to_string(prev) : ""));
      prev = at;
    }
    cases.push_back({"5000 sections", b.finish(prev), "more than 4096 cross-reference sections"});
  }
  // Two sections naming each other.
  {
    file_builder b;
    const auto a = b.table({{'f', 0, 0, 65535}}, "/Size 1 /Prev 0000000000");
    const auto c = b.table({{'f', 0, 0, 65535}}, "/Size 1 /Prev " + std::to_string(a));
    std::string f = b.finish(c);
    const std::string num = std::to_string(c);
    f.replace(f.find("/Prev 0000000000"), 16, "/Prev " + std::string(10 - num.size(), '0') + num);
    cases.push_back({"a loop of two sections", f, "(a loop)"});
  }
  return cases;
}

}  // namespace

TEST(HostileXref, ClaimsBeyondTheFileEndInAFault) {
  for (const hostile_case &c : hostile_cases()) {
    const auto r = quire_hostile::run_guarded(
        [&]() -> std::string {
          const auto x = quire::read_file_xref(reinterpret_cast<const unsigned char *>(c.file.data()),
                                               static_cast<std::int64_t>(c.file.size()));
          std::string faults;
          for (const auto &f : x.faults)
            if (f.severity == quire::xref_severity::broken) faults += f.what + "\n";
          // Entries are kept only as far as the file's bound allows.
          if (x.entries.size() > c.file.size() / 4 + 262144) faults += "too many entries kept\n";
          return faults;
        },
        60, child_address_space);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.describe();
    EXPECT_NE(r.out.find(c.fault), std::string::npos) << c.what << ":\n" << r.out;
    EXPECT_EQ(r.out.find("too many entries kept"), std::string::npos) << c.what;
  }
}
