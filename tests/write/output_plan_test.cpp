#include <gtest/gtest.h>

#include <vector>

#include "write/output_plan.h"
#include "write/write_fixture.h"

using namespace quire;
using namespace quire_test;

// The file holds the objects in the order 8, 9, 10, 11, 12, 13, 1, ..., 7:
// the plan lists them so, each with its part, and the number index agrees.
TEST(OutputPlan, FileOrderPartsAndNumbers) {
  run_state run;
  three_pages(run);
  planned p;
  ASSERT_TRUE(plan_document(run, p));
  const output_plan &plan = p.plan;

  std::vector<std::int32_t> order;
  for (const plan_entry &e : plan.entries) order.push_back(e.num);
  EXPECT_EQ(order, (std::vector<std::int32_t>{8, 9, 10, 11, 12, 13, 1, 2, 3, 4, 5, 6, 7}));

  using fp = file_part;
  const std::vector<fp> parts = {fp::linearization, fp::document, fp::hints, fp::first_page,
                                 fp::first_page,    fp::first_page, fp::later_page, fp::later_page,
                                 fp::later_page,    fp::later_page, fp::shared, fp::other, fp::other};
  for (std::size_t i = 0; i < plan.entries.size(); ++i) {
    const plan_entry &e = plan.entries[i];
    EXPECT_EQ(e.part, parts[i]) << i;
    EXPECT_EQ(plan.at(e.num), &e) << i;
    EXPECT_EQ(e.kind == entry_kind::input_object, e.source != nullptr) << i;
    if (e.source) EXPECT_EQ(e.source->num, e.old_num) << i;
  }
  EXPECT_EQ(plan.entries[0].kind, entry_kind::linearization_dict);
  EXPECT_EQ(plan.entries[plan.hint_at].kind, entry_kind::hint_stream);
  EXPECT_EQ(plan.catalog_num, 9);
  EXPECT_EQ(planned::old_nums(plan.page_part(1)), (std::vector<std::int64_t>{4, 7}));
  EXPECT_EQ(planned::old_nums(plan.page_part(2)), (std::vector<std::int64_t>{5, 8}));
  EXPECT_EQ(planned::old_nums(plan.shared_part()), (std::vector<std::int64_t>{9}));
  EXPECT_EQ(plan.page_part(2)[0].page, 2);
  EXPECT_EQ(plan.at(0), nullptr);
  EXPECT_EQ(plan.at(plan.total_size), nullptr);
}

// The outline hierarchy stands together: after the first page's page object,
// counted in the first page's part, or after the page tree root.
TEST(OutputPlan, OutlineHierarchyPlacement) {
  for (bool first_page : {false, true}) {
    SCOPED_TRACE(first_page);
    run_state run;
    three_pages(run);
    page_classes groups;
    ASSERT_TRUE(build_page_groups(run, groups));
    groups.outline_list = {10};  // hand-made: the information dictionary as an outline
    groups.other_list = {2};
    groups.outlines_first_page = first_page;
    output_plan plan;
    make_output_plan(run, groups, plan);

    ASSERT_TRUE(plan.has_outlines());
    const plan_entry &o = plan.outline_part()[0];
    EXPECT_EQ(o.old_num, 10);
    EXPECT_EQ(o.part, file_part::outline);
    if (first_page) {
      EXPECT_EQ(planned::old_nums(plan.page_part(0)), (std::vector<std::int64_t>{3, 10, 6, 11}));
      EXPECT_EQ(o.page, 0);
      EXPECT_GT(o.num, plan.lin_num);  // the first-page section
    } else {
      EXPECT_EQ(planned::old_nums(plan.range(plan.shared_end, plan.entries.size())),
                (std::vector<std::int64_t>{2, 10}));
      EXPECT_EQ(o.page, -1);
      EXPECT_LT(o.num, plan.lin_num);
    }
  }
}
