// The complete check on a linearized file broken in one place at a time:
// each fault is reported with the right grade and names the object, the
// offset, the hint table and the entry where it lies.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "check/full_check.h"
#include "check/linearized_fixture.h"
#include "support/test_support.h"

using namespace quire_check_test;

namespace {

// The pointer refers to the string's own storage, so the string has to stay alive and unchanged
// while it is in use.
const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }

// Checks a file held in memory and returns just the faults. Tests that also need the linearized
// verdict or its message go through check_file_full with a file on disk.
std::vector<quire::check_fault> check(const std::string &pdf) {
  std::vector<quire::check_fault> faults;
  quire::check_bytes_full(bytes(pdf), static_cast<std::int64_t>(pdf.size()), faults);
  return faults;
}

// Writes one line per fault, with its grade and place. No faults give an empty string, so
// comparing with "" both tests for a fault-free file and prints whatever was found when the
// comparison fails.
std::string faults_text(const std::vector<quire::check_fault> &faults) {
  std::string s;
  for (const auto &f : faults)
    s += std::string(f.grade == quire::fault_grade::error ? "error: " : "deviation: ") + f.what + " [object " +
         std::to_string(f.object) + ", offset " + std::to_string(f.offset) + ", table " +
         quire::hint_table_name(f.table) + ", entry " + std::to_string(f.entry) + "]\n";
  return s;
}

// The position of the number after the key in the linearization dictionary.
std::int64_t number_after(const std::string &pdf, const std::string &key) {
  // The space after the key keeps "/L" from matching "/Linearized". The first match in the file is
  // taken, which is the right one because the linearization dictionary stands at the front.
  const std::size_t k = pdf.find(key + " ");
  return static_cast<std::int64_t>(pdf.find_first_of("0123456789", k + key.size()));
}

// Where each group of per-page fields of the page offset hint table begins:
// the header, then each item's fields for every page, each group on a byte.
std::uint64_t page_group_bit(const std::string &hints, std::size_t pages, int group) {
  // The bit widths of the first two groups, read from the table's header. With two widths known,
  // group may be 0, 1 or 2.
  const int widths[] = {static_cast<int>(bits_get(hints, 64, 16)), static_cast<int>(bits_get(hints, 112, 16))};
  std::uint64_t bit = 36 * 8;
  // Adds one field per page and rounds up to a whole byte. With 4 pages and a width of 3, group 1
  // begins at 288 + 12 = 300, rounded up to bit 304.
  for (int g = 0; g < group; ++g) bit = (bit + pages * static_cast<std::uint64_t>(widths[g]) + 7) / 8 * 8;
  return bit;
}

// One broken file and what the check must say about it.
struct crafted_case {
  const char *what;
  // Gets a fresh copy of the fixture and the facts read from it. The edit must leave the size of
  // the file as it was, which the loop below asserts.
  std::function<bool(std::string &, const layout_facts &)> make;  // false: could not be made
  quire::fault_grade grade;
  std::string text;  // a part of the fault's text
  // A -1 here means the value is not compared. That does not hold for entry, which is compared in
  // each case, so -1 there is the value the fault must carry.
  std::int64_t object, offset;
  quire::hint_table table;
  std::int64_t entry;
};

// Linearizes the source document anew for each test. When an assertion in SetUp fails, GoogleTest
// skips the test body, so the tests can rely on a base that is not empty. They break copies and
// leave base as it is.
class FullCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    base = linearize(source_document());
    ASSERT_FALSE(base.empty()) << "the command did not linearize the fixture";
    facts = read_facts(base);
  }
  std::string base;
  layout_facts facts;
};

}  // namespace

// The fixture as the command writes it has nothing to report.
TEST_F(FullCheck, LinearizedFixtureIsClean) {
  EXPECT_EQ(faults_text(check(base)), "");
  // The crafted cases index pages up to 2 and expect the page tree to hold 4, so a fixture with
  // another page count would make their expectations meaningless.
  ASSERT_EQ(facts.pages.size(), 4u);
}

// Each case changes one value, mostly by one, and expects a fault with the given text at the given
// place. The lambdas capture nothing and take the facts as an argument, while the expected texts
// are built from the same facts through f.
TEST_F(FullCheck, CraftedFaultsAreFoundWhereTheyAre) {
  const layout_facts &f = facts;
  using quire::fault_grade;
  using quire::hint_table;
  // Pages count from 0, so this is the third page. It is needed for the case that lengthens page
  // 1, whose effect shows in where page 2 begins.
  const std::int64_t page2 = f.pages[2], page2_at = f.page_offsets[2];
  const std::vector<crafted_case> cases = {
      {"/H offset one byte on",
       [](std::string &p, const layout_facts &k) {
         replace_number(p, number_after(p, "/H ["), k.hint_offset + 1);
         return true;
       },
       fault_grade::error, "/H gives offset " + std::to_string(f.hint_offset + 1) + " for the hint stream, where no "
                           "object begins", f.lin_num, f.hint_offset + 1, hint_table::none, -1},
      {"/H length one byte long",
       [](std::string &p, const layout_facts &k) {
         // The second number in the /H array is reached by stepping over the digits of the first
         // and one space: for "650 120" that is 3 + 1 = 4 bytes. This relies on the offset being
         // written without padding.
         replace_number(p, number_after(p, "/H [") + static_cast<std::int64_t>(std::to_string(k.hint_offset).size()) + 1,
                        k.hint_length + 1);
         return true;
       },
       fault_grade::error, "/H gives length " + std::to_string(f.hint_length + 1), f.hint_num, f.hint_offset,
       hint_table::none, -1},
      {"/O one object on",
       [](std::string &p, const layout_facts &k) {
         replace_number(p, number_after(p, "/O"), k.first_page + 1);
         return true;
       },
       fault_grade::error, "/O is " + std::to_string(f.first_page + 1) + ", but the first page's page object is object " +
                           std::to_string(f.first_page), f.lin_num, -1, hint_table::none, -1},
      {"/E one byte on",
       [](std::string &p, const layout_facts &k) {
         replace_number(p, number_after(p, "/E"), k.first_end + 1);
         return true;
       },
       fault_grade::error, "/E is " + std::to_string(f.first_end + 1) + ", but the first page's part ends at " +
                           std::to_string(f.first_end), f.lin_num, f.first_end + 1, hint_table::none, -1},
      {"/N one page short",
       [](std::string &p, const layout_facts &) {
         // The fixture has 4 pages, so 3 is one too few and still a single digit.
         replace_number(p, number_after(p, "/N"), 3);
         return true;
       },
       fault_grade::error, "/N is 3, but the page tree holds 4 pages", f.lin_num, -1, hint_table::none, -1},
      {"/T one byte back",
       [](std::string &p, const layout_facts &k) {
         replace_number(p, number_after(p, "/T"), k.main_xref - 1);
         return true;
       },
       fault_grade::error, "/T is " + std::to_string(f.main_xref - 1) + ", but the white-space before the main "
                           "cross-reference table's first entry is at " + std::to_string(f.main_xref),
       f.lin_num, f.main_xref - 1, hint_table::none, -1},
      {"a first-page entry one byte on",
       [](std::string &p, const layout_facts &k) {
         // The first page's page object's entry in the first-page section.
         const std::string entry = [&] {
           // Ten digits, a space, five zeros, a space and "n" make 18 characters, which fit with
           // the closing null.
           char e[21];
           std::snprintf(e, sizeof e, "%010lld 00000 n", static_cast<long long>(k.page_offsets[0]));
           return std::string(e);
         }();
         // The search begins at the first-page section, so that text of the same form earlier in
         // the file is not taken for the entry. If nothing matches, the case reports that it could
         // not be made instead of breaking some other place.
         const std::size_t at = p.find(entry, static_cast<std::size_t>(k.first_section));
         if (at == std::string::npos) return false;
         replace_number(p, static_cast<std::int64_t>(at), k.page_offsets[0] + 1);
         return true;
       },
       fault_grade::error, "the first-page cross-reference section's entry for object " + std::to_string(f.first_page) +
                           " gives offset " + std::to_string(f.page_offsets[0] + 1) + ", where object " +
                           std::to_string(f.first_page) + " 0 does not begin",
       f.first_page, f.page_offsets[0] + 1, hint_table::none, -1},
      {"the first page's location in the page offset table one byte on",
       [](std::string &p, const layout_facts &k) {
         std::string h = decoded_hints(p, k);
         // Bits 32 to 63 of the page offset table hold the first page's location. The hint stream
         // is decoded, changed by this one field and put back, so the rest of the tables stay as
         // they were.
         bits_put(h, 32, 32, bits_get(h, 32, 32) + 1);
         return replace_hints(p, k, h);
       },
       fault_grade::error, "the page offset hint table puts the first page at offset " +
                           std::to_string(f.page_offsets[0] + 1), f.first_page, f.page_offsets[0],
       hint_table::page_offset, 0},
      {"a page length in the page offset table one byte long",
       [](std::string &p, const layout_facts &k) {
         std::string h = decoded_hints(p, k);
         const int width = static_cast<int>(bits_get(h, 112, 16));
         // Group 1 holds the page lengths. Its first field belongs to page 0, so one width further
         // on is page 1. If the group begins at bit 304 and the width is 10, the field is at bit
         // 314. A longer page 1 pushes the computed start of page 2 on by one byte, which is why
         // the fault names page 2 and not page 1.
         const std::uint64_t at = page_group_bit(h, k.pages.size(), 1) + static_cast<std::uint64_t>(width);  // page 1
         bits_put(h, at, width, bits_get(h, at, width) + 1);
         return replace_hints(p, k, h);
       },
       fault_grade::error, "the page offset hint table puts page 2 at offset " + std::to_string(page2_at + 1) +
                           ", but its page object (object " + std::to_string(page2) + ") stands at " +
                           std::to_string(page2_at), page2, page2_at, hint_table::page_offset, 2},
      {"a shared group's length one byte long",
       [](std::string &p, const layout_facts &k) {
         std::string h = decoded_hints(p, k);
         // shared_at counts bytes, while bits_get and bits_put count bits.
         const auto s = static_cast<std::uint64_t>(k.shared_at) * 8;
         const auto entries = bits_get(h, s + 96, 32);
         const int width = static_cast<int>(bits_get(h, s + 176, 16));
         // The group lengths follow a header of 24 bytes, each in width bits. The last of 4
         // entries with a width of 9 is at s + 192 + 27. Since the last entry is the one changed,
         // the expected group 3 also ties this case to a fixture with four groups.
         const std::uint64_t last = s + 24 * 8 + (entries - 1) * static_cast<std::uint64_t>(width);
         bits_put(h, last, width, bits_get(h, last, width) + 1);
         return replace_hints(p, k, h);
       },
       fault_grade::deviation, "the shared object hint table gives group 3 (object ", -1, -1, hint_table::shared_object, 3},
      {"the outline table's first object one on",
       [](std::string &p, const layout_facts &k) {
         std::string h = decoded_hints(p, k);
         const auto o = static_cast<std::uint64_t>(k.outline_at) * 8;
         bits_put(h, o, 32, bits_get(h, o, 32) + 1);
         return replace_hints(p, k, h);
       },
       fault_grade::deviation, "the outline hint table's first object is ", -1, -1, hint_table::outline, -1},
      {"a zeroed hint stream",
       [](std::string &p, const layout_facts &k) {
         // Zeros of the same length replace the encoded data alone. The stream's dictionary and
         // all later offsets stay right, so the fault has to come from decoding.
         p.replace(static_cast<std::size_t>(k.hint_data), static_cast<std::size_t>(k.hint_data_len),
                   static_cast<std::size_t>(k.hint_data_len), '\0');
         return true;
       },
       fault_grade::error, "the hint stream (object " + std::to_string(f.hint_num) + ") cannot be decoded", f.hint_num,
       f.hint_offset, hint_table::none, -1},
  };
  for (const crafted_case &c : cases) {
    // Each case starts from the untouched fixture, so the breaks do not add up.
    std::string pdf = base;
    ASSERT_TRUE(c.make(pdf, facts)) << c.what << ": the fixture could not be broken so";
    // With the size unchanged, nothing behind the edit has moved, and the offsets in facts still
    // describe the broken file.
    ASSERT_EQ(pdf.size(), base.size()) << c.what;
    const auto faults = check(pdf);
    bool found = false;
    for (const auto &x : faults) {
      // One broken value may lead to several faults. Those with other texts are passed over, but
      // each fault that contains the text must have the expected grade and place.
      if (x.what.find(c.text) == std::string::npos) continue;
      found = true;
      EXPECT_EQ(x.grade, c.grade) << c.what;
      if (c.object >= 0) EXPECT_EQ(x.object, c.object) << c.what;
      if (c.offset >= 0) EXPECT_EQ(x.offset, c.offset) << c.what;
      EXPECT_EQ(x.table, c.table) << c.what;
      EXPECT_EQ(x.entry, c.entry) << c.what;
    }
    // Prints the whole list of faults, so that a changed wording can be told from a fault that was
    // not found.
    EXPECT_TRUE(found) << c.what << ": no fault says \"" << c.text << "\"; the check says:\n" << faults_text(faults);
  }
}

// A file without shared objects: its shared object hint table still names
// where they would begin, the object after the last page's part. The check
// finds nothing in it as written, and says so where that place is wrong.
TEST(FullCheckNoSharedObjects, WhereTheSharedPartWouldBegin) {
  // This fixture differs from the one the FullCheck class builds, so the test makes its own and
  // stands outside that class.
  const std::string base = linearize(source_document(false));
  ASSERT_FALSE(base.empty()) << "the command did not linearize the fixture";
  EXPECT_EQ(faults_text(check(base)), "");
  const layout_facts f = read_facts(base);
  ASSERT_EQ(f.pages.size(), 4u);
  const std::string hints = decoded_hints(base, f);
  const auto s = static_cast<std::uint64_t>(f.shared_at) * 8;
  // The two counts are the first page's groups and all groups. When they are equal, no group lies
  // outside the first page, which is the situation this test needs.
  ASSERT_EQ(bits_get(hints, s + 64, 32), bits_get(hints, s + 96, 32)) << "the fixture has shared groups";
  const auto first = static_cast<std::int64_t>(bits_get(hints, s, 32));
  const auto location = static_cast<std::int64_t>(bits_get(hints, s + 32, 32));
  // The table must name a real place here. Zeros are tried as a case of their own below and would
  // make the shifted values meaningless.
  ASSERT_NE(first, 0);
  ASSERT_NE(location, 0);
  // The object it names stands after the last page's page object.
  const std::int64_t at = location + f.hint_length;  // the hint stream stands before it
  // Locations in the hint tables are counted as if the hint stream were not there, so its length
  // is added to get the place in the file: 5000 with a hint stream of 120 bytes is offset 5120.
  EXPECT_GT(at, f.page_offsets[3]);
  // The 6 is the length of " 0 obj". For object 30 the comparison covers the 8 characters "30 0
  // obj".
  EXPECT_EQ(base.compare(static_cast<std::size_t>(at), std::to_string(first).size() + 6, std::to_string(first) + " 0 obj"), 0);

  // Zeros in both fields are accepted as naming no place. The next two rows change one field each,
  // so object and location no longer agree. In the last row they do agree, but on the wrong
  // object; there the hint stream's length is subtracted to turn a file offset back into a
  // location.
  const struct {
    const char *what;
    std::uint64_t first, location;
    std::string text;  // "" for no fault
  } cases[] = {
      {"zeros", 0, 0, ""},
      {"the location one byte on", static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(location + 1),
       "where no object begins"},
      {"the object one on", static_cast<std::uint64_t>(first + 1), static_cast<std::uint64_t>(location),
       "names object " + std::to_string(first + 1) + " as where the shared objects would begin"},
      {"the last page's page object", static_cast<std::uint64_t>(f.pages[3]),
       static_cast<std::uint64_t>(f.page_offsets[3] - f.hint_length), "which is not the end of the last page's part"},
  };
  for (const auto &c : cases) {
    std::string pdf = base, h = hints;
    // Overwrites just the object number and the location, two neighbouring fields of 32 bits. The
    // counts behind them keep saying that there are no shared groups.
    bits_put(h, s, 32, c.first);
    bits_put(h, s + 32, 32, c.location);
    ASSERT_TRUE(replace_hints(pdf, f, h)) << c.what;
    const auto faults = check(pdf);
    if (c.text.empty()) {
      EXPECT_EQ(faults_text(faults), "") << c.what;
      continue;
    }
    // Stricter than the crafted cases above: the misplaced start must give exactly one fault and
    // set off no others.
    ASSERT_EQ(faults.size(), 1u) << c.what << ":\n" << faults_text(faults);
    EXPECT_NE(faults[0].what.find(c.text), std::string::npos) << c.what << ":\n" << faults_text(faults);
    EXPECT_EQ(faults[0].grade, quire::fault_grade::deviation) << c.what;
    EXPECT_EQ(faults[0].table, quire::hint_table::shared_object) << c.what;
  }
}

// /L is the header check's: a file whose /L is not its length is not
// linearized, and the structural check does not run.
TEST_F(FullCheck, WrongLengthIsNotLinearized) {
  quire_test::temp_dir dir;
  std::string pdf = base;
  replace_number(pdf, number_after(pdf, "/L"), static_cast<std::int64_t>(pdf.size()) + 1);
  quire_test::write_file(dir.file("l.pdf"), pdf);
  // Goes through a file on disk because the verdict and the message belong to the result of
  // check_file_full. The file itself keeps its size, so the declared length is one more than the
  // actual one.
  const quire::full_check_result r = quire::check_file_full(dir.file("l.pdf").c_str());
  EXPECT_FALSE(r.linearized);
  EXPECT_EQ(r.message, "/L mismatch: declared " + std::to_string(pdf.size() + 1) + " vs actual " +
                           std::to_string(pdf.size()));
  EXPECT_TRUE(r.faults.empty());
}

// An update appended after the layout, with /L rewritten to the new length:
// the header check passes, the structural check finds the newer section.
TEST_F(FullCheck, AppendedUpdateWithLengthRewritten) {
  std::string pdf = base;
  // Taken before anything is appended, so it is the offset where object 30 will begin. The offset
  // of the new cross-reference section is taken the same way, after the object and before the
  // section.
  const std::int64_t update = static_cast<std::int64_t>(pdf.size());
  pdf += "30 0 obj\n(appended)\nendobj\n";
  const std::int64_t xref = static_cast<std::int64_t>(pdf.size());
  char entry[32];
  // A cross-reference entry is exactly 20 bytes: 10 digits, a space, 5 digits, a space, "n", and a
  // two-byte end made here of a space and a LF.
  std::snprintf(entry, sizeof entry, "%010lld 00000 n \n", static_cast<long long>(update));
  // The last "startxref" in the file is the one in force, and its number becomes /Prev of the
  // update. The 10 steps over the 9 letters and the line end.
  const std::size_t sx = base.rfind("startxref");
  const std::string prev = base.substr(sx + 10, base.find('\n', sx + 10) - (sx + 10));
  // The new section covers object 30 alone, so /Size is 31, one above the highest number. /Root
  // names the object numbered right after the linearization dictionary.
  pdf += "xref\n30 1\n" + std::string(entry) + "trailer\n<< /Size 31 /Root " + std::to_string(facts.lin_num + 1) +
         " 0 R /Prev " + prev + " >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
  const std::string old_length = std::to_string(base.size());
  // Another digit in /L would shift all that follows it, and the offsets already written into the
  // update would be wrong, as when 9990 grows to 10200.
  ASSERT_EQ(std::to_string(pdf.size()).size(), old_length.size()) << "the update moved /L to more digits";
  replace_number(pdf, number_after(pdf, "/L"), static_cast<std::int64_t>(pdf.size()));

  quire_test::temp_dir dir;
  quire_test::write_file(dir.file("u.pdf"), pdf);
  const quire::full_check_result r = quire::check_file_full(dir.file("u.pdf").c_str());
  // /L agrees with the new size, so the header check lets the file through; otherwise the
  // structural check would not run and there would be no faults to look at.
  ASSERT_TRUE(r.linearized) << r.message;
  bool found = false;
  for (const auto &f : r.faults) {
    if (f.what.find("the file was changed after it was linearized") == std::string::npos) continue;
    found = true;
    EXPECT_EQ(f.grade, quire::fault_grade::error);
    // The fault points at the appended cross-reference section, not at the appended object before
    // it.
    EXPECT_EQ(f.offset, xref);
  }
  EXPECT_TRUE(found) << faults_text(r.faults);
}
