// The references a run reads once: the distinct numbers of each text, and
// where each reference stands, kept up to the memo's bound.
#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "analyze/obj_table.h"
#include "analyze/reference_memo.h"

using namespace quire;

namespace {

obj_entry entry_of(std::int64_t num, const std::string &text) {
  obj_entry e;
  e.num = num;
  e.text = extract_dict_text(reinterpret_cast<const unsigned char *>(text.data()), 0,
                             static_cast<std::int64_t>(text.size()), &e.text_len);
  return e;
}

std::vector<std::int64_t> list_of(std::span<const std::int64_t> s) { return {s.begin(), s.end()}; }

}  // namespace

TEST(ReferenceMemo, ReadsOnceAndKeepsSitesUpToItsBound) {
  std::string many;
  for (std::size_t k = 0; k <= max_memo_sites; ++k) many += k % 2 ? "4 0 R " : "5 0 R ";
  obj_list table;
  obj_list_push(table, entry_of(1, "<< /A 3 0 R /B [3 0 R (7 0 R) 4 0 R] >>"));
  obj_list_push(table, entry_of(2, "[" + many + "]"));
  obj_list_push(table, entry_of(3, "<< /C 1 0 R >>"));
  reference_memo memo = make_reference_memo(table);

  const obj_entry &first = table.entries[0], &big = table.entries[1], &third = table.entries[2];
  EXPECT_FALSE(known_references(memo, table, first));
  EXPECT_FALSE(known_sites(memo, table, first));
  EXPECT_EQ(list_of(memo_references(memo, table, first)), (std::vector<std::int64_t>{3, 4}));
  ASSERT_TRUE(known_sites(memo, table, first));
  const std::span<const reference_site> sites = *known_sites(memo, table, first);
  ASSERT_EQ(sites.size(), 3u);  // the one in the string is none
  const std::string text(first.text.get(), static_cast<std::size_t>(first.text_len));
  EXPECT_EQ(text.substr(static_cast<std::size_t>(sites[1].at), static_cast<std::size_t>(sites[1].next - sites[1].at)),
            "3 0 R");
  EXPECT_EQ(sites[2].num, 4);

  // A text of more references than the memo may keep sites of: its numbers
  // are known, where they stand is not.
  EXPECT_EQ(list_of(memo_references(memo, table, big)), (std::vector<std::int64_t>{5, 4}));
  EXPECT_TRUE(known_references(memo, table, big));
  EXPECT_FALSE(known_sites(memo, table, big));
  EXPECT_EQ(list_of(memo_references(memo, table, third)), (std::vector<std::int64_t>{1}));
  ASSERT_TRUE(known_sites(memo, table, third));
  EXPECT_EQ(known_sites(memo, table, third)->size(), 1u);
  // Each text keeps its own lists, whatever was read after it.
  EXPECT_EQ(list_of(*known_references(memo, table, first)), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ((*known_sites(memo, table, first))[2].num, 4);
  EXPECT_EQ(list_of(memo_references(memo, table, first)), (std::vector<std::int64_t>{3, 4}));

  // A memo of another table answers nothing.
  obj_list other;
  obj_list_push(other, entry_of(1, "<< /A 3 0 R >>"));
  EXPECT_FALSE(known_sites(memo, other, other.entries[0]));
}
