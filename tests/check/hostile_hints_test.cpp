// Hint streams written to hurt: counts of billions of entries, fields wider
// than 32 bits, offsets past the file, tables that stop early. Each ends in
// a fault line that says what is wrong, in a child whose address space is
// far below what trusting a count would take.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check/full_check.h"
#include "check/linearized_fixture.h"
#include "hostile/guard.h"

using namespace quire_check_test;

namespace {

constexpr std::uint64_t child_address_space = 256ull << 20;

struct hostile_case {
  const char *what;
  std::string pdf;
  std::string fault;  // a part of an error's text
};

// 'with_hints()' - the fixture with its decoded hint data changed by edit.
template <class Edit>
std::string with_hints(const std::string &base, const layout_facts &f, Edit edit) {
  std::string pdf = base;
  std::string h = decoded_hints(pdf, f);
  edit(h);
  if (!replace_hints(pdf, f, h)) return "";
  return pdf;
}

// 'with_dict()' - the fixture with its linearization dictionary replaced by
// text, in the room the dictionary and the blanks after its object take.
std::string with_dict(const std::string &base, const std::string &text) {
  std::string pdf = base;
  const std::size_t from = pdf.find("<<"), end = pdf.find("endobj", from);
  std::size_t room = pdf.find_first_not_of(' ', end + 6) - from;
  std::string replaced = text + "\nendobj";
  if (replaced.size() > room) return "";
  replaced.append(room - replaced.size(), ' ');
  pdf.replace(from, room, replaced);
  return pdf;
}

std::string dict_text(const layout_facts &f, std::int64_t len, const std::string &pages) {
  return "<< /Linearized 1 /L " + std::to_string(len) + " /H [ " + std::to_string(f.hint_offset) + " " +
         std::to_string(f.hint_length) + " ] /O " + std::to_string(f.first_page) + " /E " +
         std::to_string(f.first_end) + " /N " + pages + " /T " + std::to_string(f.main_xref) + " >>";
}

}  // namespace

TEST(HostileHints, EachEndsInAClearFault) {
  const std::string base = linearize(source_document());
  ASSERT_FALSE(base.empty());
  const layout_facts f = read_facts(base);
  const std::uint64_t s = static_cast<std::uint64_t>(f.shared_at) * 8;  // the shared table, in bits

  std::vector<hostile_case> cases = {
      {"a field width of 33 bits", with_hints(base, f, [](std::string &h) { bits_put(h, 64, 16, 33); }),
       "the page offset hint table's header item 3 gives fields of 33 bits, more than 32"},
      {"four billion shared references of 32 bits each",
       with_hints(base, f,
                  [](std::string &h) {
                    bits_put(h, 224, 16, 32);  // item 10: the count of references takes 32 bits
                    bits_put(h, 240, 16, 32);  // item 11: an identifier takes 32 bits
                  }),
       "shared object references, more than 16777216: it is not read further"},
      {"four billion shared object groups",
       with_hints(base, f, [&](std::string &h) { bits_put(h, s + 96, 32, 4000000000u); }),
       "the shared object hint table claims 4000000000 groups, more than the file has objects"},
      {"groups of 32-bit lengths that the data cannot hold",
       with_hints(base, f,
                  [&](std::string &h) {
                    bits_put(h, s + 96, 32, 9);         // item 4: nine groups, no more than the objects
                    bits_put(h, s + 176, 16, 32);       // item 7: each length 32 bits
                  }),
       "the shared object hint table ends early"},
      {"the first page placed past the file",
       with_hints(base, f, [](std::string &h) { bits_put(h, 32, 32, 0xfffffff0u); }),
       "the page offset hint table puts the first page at offset"},
      {"the shared objects placed past the file",
       with_hints(base, f, [&](std::string &h) { bits_put(h, s + 32, 32, 0xfffffff0u); }),
       "where no object begins"},
      {"a table cut in its header", with_hints(base, f, [](std::string &h) { h.resize(20); }),
       "the page offset hint table ends in its header"},
      {"tables cut after the page offsets",
       with_hints(base, f, [&](std::string &h) { h.resize(static_cast<std::size_t>(s / 8) + 10); }),
       "the shared object hint table ends in its header"},
      {"the outline table past the data",
       with_hints(base, f, [&](std::string &h) { h.resize(static_cast<std::size_t>(f.outline_at) + 6); }),
       "the outline hint table at offset"},
      {"four billion pages", with_dict(base, dict_text(f, static_cast<std::int64_t>(base.size()), "4000000000")),
       "/N gives 4000000000 pages, more than the file has objects"},
  };
  for (const hostile_case &c : cases) {
    ASSERT_FALSE(c.pdf.empty()) << c.what << ": the fixture could not be made so";
    const auto r = quire_hostile::run_guarded(
        [&]() -> std::string {
          std::vector<quire::check_fault> faults;
          quire::check_bytes_full(reinterpret_cast<const unsigned char *>(c.pdf.data()),
                                  static_cast<std::int64_t>(c.pdf.size()), faults);
          std::string errors;
          for (const auto &x : faults)
            if (x.grade == quire::fault_grade::error) errors += x.what + "\n";
          return errors;
        },
        60, child_address_space);
    ASSERT_TRUE(r.ok()) << c.what << ": " << r.describe();
    EXPECT_NE(r.out.find(c.fault), std::string::npos) << c.what << ":\n" << r.out;
  }
}
