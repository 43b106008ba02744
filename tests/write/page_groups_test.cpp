#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "write/page_groups.h"
#include "write/write_fixture.h"

using namespace quire;
using namespace quire_test;

namespace {

std::vector<std::int64_t> vals(const page_group &g) { return g.vals; }

}  // namespace

TEST(PageGroups, ThreePageNumbering) {
  run_state run;
  three_pages(run);
  planned out;
  ASSERT_TRUE(plan_document(run, out));

  ASSERT_EQ(out.groups.page_groups.size(), 3u);
  EXPECT_EQ(vals(out.groups.page_groups[0]), (std::vector<std::int64_t>{3, 6, 11}));
  EXPECT_EQ(vals(out.groups.page_groups[1]), (std::vector<std::int64_t>{4, 7}));
  EXPECT_EQ(vals(out.groups.page_groups[2]), (std::vector<std::int64_t>{5, 8}));
  EXPECT_EQ(out.later_pages(), (std::vector<std::int64_t>{4, 7, 5, 8}));
  EXPECT_EQ(out.groups.shared_list, (std::vector<std::int64_t>{9}));
  EXPECT_EQ(out.groups.other_list, (std::vector<std::int64_t>{2, 10}));

  // old number -> new number, from the numbering table
  const std::int32_t expected[] = {0, 9, 6, 11, 1, 3, 12, 2, 4, 5, 7, 13};
  ASSERT_EQ(out.plan.new_num.size(), 12u);
  for (int old = 0; old <= 11; ++old) EXPECT_EQ(out.plan.new_num[old], expected[old]) << old;
  EXPECT_EQ(out.plan.max_old, 11);
  EXPECT_EQ(out.plan.lin_num, 8);
  EXPECT_EQ(out.plan.total_size, 14);
}

TEST(PageGroups, SinglePage) {
  // Object 7 is used by the page, 5 by nobody; the root opens the other list.
  run_state run;
  hand_table(run, {{5, {}}, {4, {0}, f_page}, {3, {}, f_pages}, {7, {0}}, {2, {}, f_catalog}},
             {4}, 2, 3);
  planned out;
  ASSERT_TRUE(plan_document(run, out));
  EXPECT_TRUE(out.later_pages().empty());
  EXPECT_TRUE(out.groups.shared_list.empty());
  EXPECT_EQ(out.groups.other_list, (std::vector<std::int64_t>{3, 5}));
  EXPECT_EQ(out.plan.new_num[3], 1);
  EXPECT_EQ(out.plan.new_num[5], 2);
  EXPECT_EQ(out.plan.lin_num, 3);
  EXPECT_EQ(out.plan.new_num[2], 4);                    // catalog: lin_num + 1
  EXPECT_EQ(out.plan.new_num[4], 6);                    // the page: lin_num + 3
  EXPECT_EQ(out.plan.new_num[7], 7);
  EXPECT_EQ(out.plan.total_size, 8);
}

TEST(PageGroups, ClassesByPageSet) {
  // Three pages (10, 11, 12); each row is one object's used_by and the list
  // it must land in.
  struct row {
    std::vector<std::int32_t> used_by;
    const char *where;
  } rows[] = {
      {{2, 1, 0}, "group0"},  // the first page wins whoever else uses it
      {{0}, "group0"},
      {{1, 2}, "shared"},
      {{2}, "group2"},
      {{3}, "other"},   // index not below page_count
      {{-1}, "other"},  // negative index
      {{}, "other"},
  };
  std::vector<hand_obj> objs = {{1, {}, f_catalog},
                                {2, {}, f_pages},
                                {10, {0}, f_page},
                                {11, {1}, f_page},
                                {12, {2}, f_page}};
  for (std::size_t i = 0; i < std::size(rows); ++i)
    objs.push_back({static_cast<std::int64_t>(20 + i), rows[i].used_by});
  run_state run;
  hand_table(run, objs, {10, 11, 12}, 1, 2);
  planned out;
  ASSERT_TRUE(plan_document(run, out));

  auto contains = [](const std::vector<std::int64_t> &v, std::int64_t n) {
    return std::find(v.begin(), v.end(), n) != v.end();
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    std::int64_t n = static_cast<std::int64_t>(20 + i);
    std::string w = rows[i].where;
    EXPECT_EQ(contains(out.groups.page_groups[0].vals, n), w == "group0") << n;
    EXPECT_EQ(contains(out.groups.page_groups[2].vals, n), w == "group2") << n;
    EXPECT_EQ(contains(out.groups.shared_list, n), w == "shared") << n;
    EXPECT_EQ(contains(out.groups.other_list, n), w == "other") << n;
    // A first-page object always has a number of the first-page section.
    if (w == "group0") {
      EXPECT_GT(out.plan.new_num[n], out.plan.lin_num + 2) << n;
    }
  }
  EXPECT_EQ(out.groups.other_list.front(), 2);  // the page tree root first
}

TEST(PageGroups, LargestObjectNumberLimit) {
  struct row {
    std::int64_t largest;
    bool ok;
  } rows[] = {{8388607, true}, {8388608, false}};
  for (const auto &r : rows) {
    run_state run;
    run.input_path = "in.pdf";
    hand_table(run, {{1, {}, f_catalog}, {2, {}, f_pages}, {3, {0}, f_page}, {r.largest, {}}},
               {3}, 1, 2);
    planned out;
    clear_error();
    EXPECT_EQ(plan_document(run, out), r.ok) << r.largest;
    if (r.ok) {
      EXPECT_EQ(out.plan.new_num.size(), static_cast<std::size_t>(r.largest) + 1);
      EXPECT_EQ(out.plan.new_num[r.largest], 2);
      EXPECT_STREQ(g_err, "");
    } else {
      EXPECT_STREQ(g_err, "object numbers out of range (max 8388608) in 'in.pdf'");
      EXPECT_TRUE(out.plan.new_num.empty());
      EXPECT_TRUE(out.groups.page_groups.empty());
    }
  }
}

TEST(PageGroups, RefusesDocumentWithoutCatalogOrRoot) {
  // Without these the file's /Root or /Pages would name nothing (or name a
  // page, written twice).
  struct row {
    std::int64_t catalog, root;
    const char *message;
  } rows[] = {
      {0, 2, "no document catalog found in 'doc.pdf'"},
      {1, 0, "no page tree root found in 'doc.pdf'"},
      {0, 0, "no document catalog found in 'doc.pdf'"},
      {1, 3, "no page tree root found in 'doc.pdf'"},  // the root is the page itself
      {1, 1, "no page tree root found in 'doc.pdf'"},  // the root is the catalog
  };
  for (const auto &r : rows) {
    run_state run;
    run.input_path = "doc.pdf";
    hand_table(run, {{1, {}, f_catalog}, {2, {}, f_pages}, {3, {0}, f_page}}, {3}, r.catalog,
               r.root);
    planned out;
    clear_error();
    EXPECT_FALSE(plan_document(run, out)) << r.message;
    EXPECT_STREQ(g_err, r.message);
    EXPECT_TRUE(out.plan.new_num.empty());
  }
}

TEST(PageGroups, ManyPagesEachObjectOnce) {
  // 20000 pages with a content stream each and one font of every page: each
  // object lands in exactly one list and all numbers are distinct.
  const int pages = 20000;
  std::vector<hand_obj> objs = {{1, {}, f_catalog}, {2, {}, f_pages}};
  std::vector<std::int64_t> page_list;
  std::vector<std::int32_t> all;
  for (int i = 0; i < pages; ++i) all.push_back(pages - 1 - i);
  objs.push_back({3, all});
  for (int i = 0; i < pages; ++i) {
    objs.push_back({10 + 2 * i, {i}, f_page});
    objs.push_back({11 + 2 * i, {i}});
    page_list.push_back(10 + 2 * i);
  }
  run_state run;
  hand_table(run, objs, page_list, 1, 2);
  planned out;
  ASSERT_TRUE(plan_document(run, out));
  EXPECT_EQ(out.groups.page_groups[0].vals, (std::vector<std::int64_t>{10, 3, 11}));
  EXPECT_EQ(out.later_pages().size(), static_cast<std::size_t>(2 * (pages - 1)));
  EXPECT_TRUE(out.groups.shared_list.empty());
  EXPECT_EQ(out.groups.other_list, (std::vector<std::int64_t>{2}));
  std::vector<int> seen(out.plan.total_size, 0);
  for (const auto &e : run.table.entries) ++seen[out.plan.new_num[e.num]];
  for (int k = 1; k < out.plan.total_size; ++k) {
    // The linearization dictionary, the hint stream and the page tree's new
    // nodes hold no input object.
    bool reserved = out.plan.at(k)->kind != entry_kind::input_object;
    EXPECT_EQ(seen[k], reserved ? 0 : 1) << k;
  }
}
