#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "core/error.h"
#include "layout_fixture.h"
#include "write/hint_stream.h"

using namespace quire;
using layout_test::add_entry;
using layout_test::fixture;
using layout_test::set_text;

namespace {

std::vector<unsigned char> bits_of(const hint_tables &h) {
  return std::vector<unsigned char>(h.hint_bits.data.get(), h.hint_bits.data.get() + h.hint_bits.len);
}

// Inflates a zlib stream with the reference library.
std::vector<unsigned char> inflate_all(const unsigned char *p, std::size_t n) {
  std::vector<unsigned char> out(1 << 16);
  uLongf out_len = static_cast<uLongf>(out.size());
  EXPECT_EQ(uncompress(out.data(), &out_len, p, static_cast<uLong>(n)), Z_OK);
  out.resize(out_len);
  return out;
}

// Reads fields of the packed tables back, most significant bit first.
struct bit_reader_msb {
  const std::vector<unsigned char> &d;
  std::size_t pos = 0;  // in bits
  std::uint32_t get(int w) {
    std::uint32_t v = 0;
    for (int i = 0; i < w; ++i, ++pos) v = (v << 1) | ((d.at(pos / 8) >> (7 - pos % 8)) & 1u);
    return v;
  }
  void align() { pos = (pos + 7) / 8 * 8; }
};

}  // namespace

TEST(Bitlen, CountsBinaryDigits) {
  const std::pair<std::uint32_t, int> rows[] = {{0, 0}, {1, 1}, {2, 2}, {3, 2}, {4, 3},
                                                {45, 6}, {115, 7}, {255, 8}, {256, 9},
                                                {0xFFFFFFFFu, 32}};
  for (auto [d, n] : rows) EXPECT_EQ(bitlen(d), n) << d;
}

TEST(HintTables, OnePageWorkedExample) {
  fixture f = layout_test::one_page();
  hint_tables h = build_hint_tables(f.run, f.plan, 593);
  EXPECT_EQ(bits_of(h), layout_test::one_page_hint_data());
  EXPECT_EQ(h.shared_offset, 36u);  // no per-page bytes with one page
  EXPECT_EQ(h.page_obj_count, (std::vector<std::int32_t>{3}));
  EXPECT_EQ(h.page_length, (std::vector<std::uint32_t>{355}));
  EXPECT_EQ(h.page_shared_count, (std::vector<std::int32_t>{0}));
}

TEST(HintTables, TwoPageWorkedExample) {
  fixture f = layout_test::two_pages();
  hint_tables h = build_hint_tables(f.run, f.plan, 594);
  EXPECT_EQ(bits_of(h), layout_test::two_page_hint_data());
  EXPECT_EQ(h.shared_offset, 43u);
  EXPECT_EQ(h.page_length, (std::vector<std::uint32_t>{355, 240}));
  EXPECT_EQ(h.page_shared_count, (std::vector<std::int32_t>{0, 1}));
  ASSERT_EQ(h.page_shared_ids.size(), 2u);
  EXPECT_TRUE(h.page_shared_ids[0].vals.empty());  // the first page lists nothing
  EXPECT_EQ(h.page_shared_ids[1].vals, (std::vector<std::int64_t>{2}));  // the font, below F
}

// Three pages; objects 8 and 9 are shared by the later pages, but the table
// holds 9 before 8, and the first page's font 5 is used by page 2 too.
TEST(HintTables, SharedIdentifiersRiseWithinAPage) {
  fixture f;
  run_state &run = f.run;
  add_entry(run, 1, {});
  add_entry(run, 2, {});
  add_entry(run, 3, {0});
  add_entry(run, 9, {1, 2});
  add_entry(run, 4, {1});
  add_entry(run, 5, {0, 2});
  add_entry(run, 6, {2});
  add_entry(run, 8, {2, 1});
  run.page_list = {3, 4, 6};
  run.page_count = 3;
  run.catalog_entry = &run.table.entries[0];
  f.groups.page_groups.resize(3);
  f.groups.page_groups[0].vals = {3, 5};
  f.groups.page_groups[1].vals = {4};
  f.groups.page_groups[2].vals = {6};
  f.groups.shared_list = {8, 9};  // identifiers F + 0 = 2 and F + 1 = 3
  f.groups.other_list = {2};
  f.groups.max_old = 9;
  layout_test::replan(f);
  output_plan &out = f.plan;
  EXPECT_EQ(out.new_num, (std::vector<std::int32_t>{0, 7, 5, 9, 1, 10, 2, 0, 3, 4}));
  EXPECT_EQ(out.lin_num, 6);
  EXPECT_EQ(out.total_size, 11);
  for (std::int32_t n = 1; n < 11; ++n)
    if (n != 6 && n != 8) set_text(out, n, std::string(static_cast<std::size_t>(40 + n), 'x'));

  hint_tables h = build_hint_tables(run, out, 1000);
  EXPECT_EQ(h.page_shared_ids[1].vals, (std::vector<std::int64_t>{2, 3}));
  EXPECT_EQ(h.page_shared_ids[2].vals, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(h.page_shared_count, (std::vector<std::int32_t>{0, 2, 3}));

  // T = 4 entries: identifiers need bitlen(4) = 3 bits, and W_refs = bitlen(3).
  std::vector<unsigned char> d = bits_of(h);
  bit_reader_msb r{d};
  r.pos = 8 * 28;             // items 1 to 9 take 28 bytes
  EXPECT_EQ(r.get(16), 2u);  // item 10: W_refs
  EXPECT_EQ(r.get(16), 3u);  // item 11: W_id
  // The identifiers of item 4 follow items 1 to 3; read them from the end of
  // item 3 (counts 0, 2, 3 in 2 bits each).
  r.pos = 8 * 36;
  const int w_obj = 1;  // counts 2, 1, 1
  for (int p = 0; p < 3; ++p) r.get(w_obj);
  r.align();
  const int w_len = bitlen((49 + 50) - 41);  // page lengths 99, 41, 42
  EXPECT_EQ(w_len, 6);
  for (int p = 0; p < 3; ++p) r.get(w_len);
  r.align();
  EXPECT_EQ(r.get(2), 0u);
  EXPECT_EQ(r.get(2), 2u);
  EXPECT_EQ(r.get(2), 3u);
  r.align();
  std::vector<std::uint32_t> ids;
  for (int i = 0; i < 5; ++i) ids.push_back(r.get(3));
  EXPECT_EQ(ids, (std::vector<std::uint32_t>{2, 3, 1, 2, 3}));

  // Shared header: the first shared object's new number and its offset
  // (hint stream disregarded) behind the first page's and later pages' objects.
  r.pos = 8 * h.shared_offset;
  EXPECT_EQ(r.get(32), 3u);
  EXPECT_EQ(r.get(32), 1000u + (49 + 50) + (41 + 42));
  EXPECT_EQ(r.get(32), 2u);  // F
  EXPECT_EQ(r.get(32), 4u);  // T
}

// Without shared objects the header names the object where they would
// begin, the first after the last page's part, and its offset: readers take
// zeros there for tables they cannot use.
TEST(HintTables, NoSharedObjectsNamesWhereTheyWouldBegin) {
  fixture f = layout_test::two_pages();
  // The font is now the first page's alone.
  f.run.table.entries[4].used_by = {0};
  hint_tables h = build_hint_tables(f.run, f.plan, 594);
  std::vector<unsigned char> d = bits_of(h);
  bit_reader_msb r{d};
  r.pos = 8 * h.shared_offset;
  const plan_entry &after = f.plan.entries[f.plan.page_begin.back()];
  EXPECT_EQ(r.get(32), static_cast<std::uint32_t>(after.num));
  EXPECT_EQ(after.num, 3);                 // the page tree root
  EXPECT_EQ(r.get(32), 594u + 355 + 240);  // behind both pages' parts
  EXPECT_EQ(r.get(32), 3u);
  EXPECT_EQ(r.get(32), 3u);
  EXPECT_EQ(h.page_shared_count, (std::vector<std::int32_t>{0, 0}));
  // S + 24 + ceil(3 * 6 / 8) + ceil(3 / 8)
  EXPECT_EQ(d.size(), h.shared_offset + 24 + 3 + 1);
}

// 32-bit fields take their values modulo 2^32.
TEST(HintTables, OffsetsWrapModulo2To32) {
  fixture f = layout_test::one_page();
  const std::int64_t h0 = (std::int64_t{1} << 32) + 593;
  hint_tables h = build_hint_tables(f.run, f.plan, h0);
  EXPECT_EQ(bits_of(h), layout_test::one_page_hint_data());
}

// Tables built for one offset of the hint stream and placed at another are
// those built there: with and without shared objects, across the 32-bit wrap, and the hint stream made of them is
// the same object.
TEST(HintTables, PlacedAtAnotherOffsetEqualBuiltThere) {
  struct row {
    int pages;
    bool shared;
    std::int64_t built_at, placed_at;
  };
  const row rows[] = {{1, false, 0, 593},
                      {2, true, 0, 594},
                      {2, false, 0, 594},
                      {2, true, 700, 594},
                      {2, true, 0, (std::int64_t{1} << 32) + 594},
                      {2, true, (std::int64_t{1} << 32) - 1, 5}};
  for (const row &c : rows) {
    fixture f = c.pages == 1 ? layout_test::one_page() : layout_test::two_pages();
    if (c.pages == 2 && !c.shared) f.run.table.entries[4].used_by = {0};
    hint_tables placed = build_hint_tables(f.run, f.plan, c.built_at);
    place_hint_tables(placed, c.placed_at);
    const hint_tables there = build_hint_tables(f.run, f.plan, c.placed_at);
    EXPECT_EQ(bits_of(placed), bits_of(there)) << c.pages << " " << c.built_at << " " << c.placed_at;
    EXPECT_EQ(placed.shared_offset, there.shared_offset);

    ASSERT_TRUE(build_hint_stream(f.run, f.plan, c.placed_at));
    const std::string plain(f.plan.entries[f.plan.hint_at].rec.text_view());
    ASSERT_TRUE(build_hint_stream(f.run, f.plan, c.placed_at, &placed));
    EXPECT_EQ(std::string(f.plan.entries[f.plan.hint_at].rec.text_view()), plain);
  }
}

TEST(HintStream, ObjectTextInflatesToTheTables) {
  for (int pages = 1; pages <= 2; ++pages) {
    fixture f = pages == 1 ? layout_test::one_page() : layout_test::two_pages();
    const std::int64_t h0 = pages == 1 ? 593 : 594;
    ASSERT_TRUE(build_hint_stream(f.run, f.plan, h0));
    const plan_entry &hints = f.plan.entries[f.plan.hint_at];
    EXPECT_EQ(hints.kind, entry_kind::hint_stream);
    EXPECT_EQ(hints.num, f.plan.lin_num + 2);
    std::string text(hints.rec.text_view());

    const std::string s = pages == 1 ? "36" : "43";
    const std::string head = std::to_string(f.plan.lin_num + 2) +
                             " 0 obj\n<< /Filter /FlateDecode /S " + s + " /Length ";
    ASSERT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 80);
    std::size_t len_end = text.find(" >>\nstream\n");
    ASSERT_NE(len_end, std::string::npos);
    std::size_t length = std::stoul(text.substr(head.size(), len_end - head.size()));
    std::size_t data_at = len_end + 11;
    const std::string tail = "\nendstream\nendobj\n";
    ASSERT_EQ(text.size(), data_at + length + tail.size());
    EXPECT_EQ(text.substr(data_at + length), tail);

    auto plain = inflate_all(hints.rec.text + data_at, length);
    EXPECT_EQ(plain, pages == 1 ? layout_test::one_page_hint_data()
                                : layout_test::two_page_hint_data());
    RecordProperty("compressed_length_" + std::to_string(pages), static_cast<int>(length));
  }
}
