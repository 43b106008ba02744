// Hand-built output states for the layout and hint table tests: the one-page
// and two-page documents of the worked examples, with real object texts of the
// exact lengths (catalog 49, page tree root 59 or 65, first page 140, its
// contents 120, a font 95; second page 130, its contents 110), so that the file
// they give is a valid PDF as well.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analyze/run_state.h"
#include "write/output_plan.h"
#include "write/page_groups.h"

namespace layout_test {

struct fixture {
  fixture() { run.options.page_tree = quire::page_tree_shape::flat; }  // the worked examples' one-node tree
  quire::run_state run;
  quire::page_classes groups;  // given by hand
  quire::output_plan plan;     // made from groups by replan()
};

// Makes f.plan from f.run and f.groups; the texts are empty again.
void replan(fixture &f);

// "N 0 obj\n<< head" padded with blanks to total bytes, then " >>\nendobj\n".
std::string dict_object(int num, const std::string &head, std::size_t total);

// A stream object of total bytes holding data; the blanks go into its dictionary.
std::string stream_object(int num, const std::string &data, std::size_t total);

// A page of total bytes with its parent, contents and font F1.
std::string page_text(int num, int parent, int contents, int font, std::size_t total);

// Sets the input bytes that the trailer entries are read from.
void set_input(quire::run_state &run, const std::string &bytes);

// One table entry with its number and the pages that use it.
void add_entry(quire::run_state &run, std::int64_t num, std::vector<std::int32_t> used_by);

// Stores the text of new object n.
void set_text(quire::output_plan &plan, std::int32_t n, const std::string &text);

// One page: catalog (old 1), page tree root (2), page (3), contents (4), font (5).
// New numbers: root 1, lin_num 2, catalog 3, hint stream 4, page 5, contents 6, font 7.
fixture one_page();

// Two pages: catalog (old 1), root (2), first page (3), its contents (4), a font
// both pages use (5), second page (6), its contents (7). New numbers: second page 1,
// its contents 2, root 3, lin_num 4, catalog 5, hint 6, first page 7 to 9.
fixture two_pages();

// The 64 bytes of hint data of the one-page example.
std::vector<unsigned char> one_page_hint_data();

// The 71 bytes of hint data of the two-page example.
std::vector<unsigned char> two_page_hint_data();

}  // namespace layout_test
