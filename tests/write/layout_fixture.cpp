/*
 * Builds small run states, output plans and expected hint bytes by hand, so that the layout and
 * hint tests can compare against known numbers. A fixture starts as table entries and page groups
 * under old object numbers; replan() turns these into a plan, and set_text() then fills in texts
 * under the new numbers. That order matters, because replanning leaves the texts empty. The text
 * builders pad objects to fixed sizes, and the expected hint bytes are derived from those sizes,
 * so changing a length or a grouping means recomputing the byte tables.
 */
#include "layout_fixture.h"

#include <cstring>
#include <stdexcept>

#include "core/byte_buf.h"

namespace layout_test {

using namespace quire;

std::string dict_object(int num, const std::string &head, std::size_t total) {
  std::string start = std::to_string(num) + " 0 obj\n<< " + head;
  const std::string end = " >>\nendobj\n";
  // Checked before the subtraction below, which is unsigned and would wrap to a huge padding
  // count. The font text has 59 + 11 = 70 bytes, so a total of 95 adds 25 blanks.
  if (start.size() + end.size() > total) throw std::logic_error("object text too long");
  return start + std::string(total - start.size() - end.size(), ' ') + end;
}

std::string stream_object(int num, const std::string &data, std::size_t total) {
  // /Length counts the data alone; the padding goes into the dictionary, so an object can grow
  // without changing its stream.
  std::string start = std::to_string(num) + " 0 obj\n<< /Length " + std::to_string(data.size());
  const std::string end = " >>\nstream\n" + data + "\nendstream\nendobj\n";
  if (start.size() + end.size() > total) throw std::logic_error("stream text too long");
  return start + std::string(total - start.size() - end.size(), ' ') + end;
}

void set_input(run_state &run, const std::string &bytes) {
  // One byte more than the input, for a terminating zero that input_len does not count.
  run.input_buf = heap_alloc<unsigned char>(bytes.size() + 1);
  std::memcpy(run.input_buf.get(), bytes.data(), bytes.size());
  run.input_buf[bytes.size()] = 0;
  run.input_len = static_cast<std::int64_t>(bytes.size());
}

// Entries stand in call order, not number order. The fixtures below add 1, 2, 3 and so on, so old
// number n is at index n - 1. used_by holds page indexes from 0, not object numbers.
void add_entry(run_state &run, std::int64_t num, std::vector<std::int32_t> used_by) {
  obj_entry e;
  e.num = num;
  e.used_by = std::move(used_by);
  run.table.entries.push_back(std::move(e));
}

void replan(fixture &f) { make_output_plan(f.run, f.groups, f.plan); }

void set_text(output_plan &plan, std::int32_t n, const std::string &text) {
  if (!plan.at(n)) throw std::logic_error("no object " + std::to_string(n) + " in the plan");
  // at_num maps the new number to its index in entries, which are not ordered by number.
  out_rec &r = plan.entries[static_cast<std::size_t>(plan.at_num[static_cast<std::size_t>(n)])].rec;
  byte_buf b;
  buf_str(b, text);
  r.own_text(std::move(b));
}

namespace {

// 36 bytes, which stream_object() writes as /Length. The font name F1 must match the resource that
// page_text() declares.
const std::string page_contents = "BT /F1 24 Tf 20 100 Td (Hello) Tj ET";

}  // namespace

// parent, contents and font are new object numbers, since the text is stored as it will be
// written.
std::string page_text(int num, int parent, int contents, int font, std::size_t total) {
  return dict_object(num,
                     "/Type /Page /Parent " + std::to_string(parent) +
                         " 0 R /MediaBox [0 0 200 200] /Contents " + std::to_string(contents) +
                         " 0 R /Resources << /Font << /F1 " + std::to_string(font) + " 0 R >> >>",
                     total);
}

namespace {

std::string font_text(int num) {
  return dict_object(num, "/Type /Font /Subtype /Type1 /BaseFont /Helvetica", 95);
}

}  // namespace

fixture one_page() {
  fixture f;
  run_state &run = f.run;
  run.input_path = "one-page.pdf";
  set_input(run, "%PDF-1.4\n");
  add_entry(run, 1, {});
  add_entry(run, 2, {});
  add_entry(run, 3, {0});
  add_entry(run, 4, {0});
  add_entry(run, 5, {0});
  run.table.entries[0].is_catalog = 1;
  run.table.entries[1].is_pages = 1;
  run.table.entries[2].is_page = 1;
  // Pointers into the table are taken only after the last add_entry(), as adding entries may move
  // the earlier ones.
  run.catalog_entry = &run.table.entries[0];
  run.pages_root = &run.table.entries[1];
  run.page_list = {3};
  run.page_count = 1;

  f.groups.page_groups.resize(1);
  f.groups.page_groups[0].vals = {3, 4, 5};
  f.groups.other_list = {2};
  f.groups.max_old = 5;
  replan(f);
  output_plan &out = f.plan;
  // New numbers from here on. 2 (lin_num) and 4 (the hint stream) get no text here. Page, contents
  // and font make up the first page's 140 + 120 + 95 = 355 bytes.
  set_text(out, 3, "3 0 obj\n<< /Type /Catalog /Pages 1 0 R >>\nendobj\n");
  set_text(out, 1, "1 0 obj\n<< /Type /Pages /Kids [ 5 0 R ] /Count 1 >>\nendobj\n");
  set_text(out, 5, page_text(5, 1, 6, 7, 140));
  set_text(out, 6, stream_object(6, page_contents, 120));
  set_text(out, 7, font_text(7));
  return f;
}

fixture two_pages() {
  fixture f;
  run_state &run = f.run;
  run.input_path = "two-pages.pdf";
  set_input(run, "%PDF-1.4\n");
  add_entry(run, 1, {});
  add_entry(run, 2, {});
  add_entry(run, 3, {0});
  add_entry(run, 4, {0});
  add_entry(run, 5, {0, 1});
  add_entry(run, 6, {1});
  add_entry(run, 7, {1});
  run.table.entries[0].is_catalog = 1;
  run.table.entries[1].is_pages = 1;
  run.table.entries[2].is_page = 1;
  run.table.entries[5].is_page = 1;
  run.catalog_entry = &run.table.entries[0];
  run.pages_root = &run.table.entries[1];
  run.page_list = {3, 6};
  run.page_count = 2;

  f.groups.page_groups.resize(2);
  // The font 5 is listed with the first page only, although both pages use it; the second page
  // reaches it through a shared identifier instead.
  f.groups.page_groups[0].vals = {3, 4, 5};
  f.groups.page_groups[1].vals = {6, 7};
  f.groups.other_list = {2};
  f.groups.max_old = 7;
  replan(f);
  output_plan &out = f.plan;
  set_text(out, 5, "5 0 obj\n<< /Type /Catalog /Pages 3 0 R >>\nendobj\n");
  set_text(out, 3, "3 0 obj\n<< /Type /Pages /Kids [ 7 0 R 1 0 R ] /Count 2 >>\nendobj\n");
  set_text(out, 7, page_text(7, 3, 8, 9, 140));
  set_text(out, 8, stream_object(8, page_contents, 120));
  set_text(out, 9, font_text(9));
  // The second page's own part is 130 + 110 = 240 bytes; its font is object 9 from the first
  // page's part.
  set_text(out, 1, page_text(1, 3, 2, 9, 130));
  set_text(out, 2, stream_object(2, page_contents, 110));
  return f;
}

std::vector<unsigned char> one_page_hint_data() {
  // The shared entries are the page's three objects, with lengths stored above the least, 95: 140
  // - 95 = 45, 120 - 95 = 25 and 0. 45 needs 6 bits, so the bits 101101 011001 000000 pad out to
  // B5 90 00. The offset 948 is 593 + 355.
  return {
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x02, 0x51, 0x00, 0x00,  // items 1-3: 3, 593, 0
      0x00, 0x00, 0x01, 0x63, 0x00, 0x00,                          // items 4, 5: 355, 0
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x63, 0x00, 0x00,  // items 6-9
      0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04,  // items 10-13: 0, 2, 0, 4
      // shared header: 1, 948 (where shared objects would begin: the page
      // tree root after the page's 355 bytes), 3, 3, 0, 95, 6
      0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x03, 0xB4, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5F, 0x00, 0x06,
      0xB5, 0x90, 0x00,  // lengths 45, 25, 0 in 6 bits each, aligned
      0x00,              // three signature flags, aligned
  };
}

std::vector<unsigned char> two_page_hint_data() {
  // Per-page values are stored above the least one, each item starting on a new byte. Object
  // counts 3 and 2 give 1, 0 in one bit each (80); lengths 355 and 240 give 115, 0 in 7 bits each
  // (E6 00). Shared counts 0, 1 give 40, and the font's identifier 2 in two bits gives 80. These 7
  // bytes move the shared header from byte 36 to 43.
  std::vector<unsigned char> d = {
      0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x02, 0x52, 0x00, 0x01,  // items 1-3: 2, 594, 1
      0x00, 0x00, 0x00, 0xF0, 0x00, 0x07,                          // items 4, 5: 240, 7
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xF0, 0x00, 0x07,  // items 6-9
      0x00, 0x01, 0x00, 0x02, 0x00, 0x00, 0x00, 0x04,  // items 10-13: 1, 2, 0, 4
      0x80, 0xE6, 0x00, 0x40, 0x80, 0xE6, 0x00,        // per-page items 1, 2, 3, 4, 7
      // shared header: 3, 1189 (the page tree root after 355 + 240 bytes), 3, 3, 0, 95, 6
      0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x04, 0xA5, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
      0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x5F, 0x00, 0x06,
      0xB5, 0x90, 0x00, 0x00,
  };
  return d;
}

}  // namespace layout_test
