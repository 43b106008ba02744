// A small linearized file to break on purpose: a four-page document with a
// font every page uses, a font only the last two use, and two outline
// items, written plainly and linearized by the quire command; and where its
// structures stand, read back from the bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace quire_check_test {

// 'source_document()' - the plain document (classic cross-reference table);
// without the shared font, no page but the first uses anything another page
// does, so the linearized file has no shared objects part.
std::string source_document(bool shared_font = true);

// 'linearize()' - the bytes of pdf linearized by the command; empty when the
// command failed.
std::string linearize(const std::string &pdf);

// Where the pieces of a linearized file stand.
struct layout_facts {
  std::int64_t lin_num = -1;       // the linearization dictionary's object
  std::int64_t hint_num = -1;      // the hint stream's object
  std::int64_t hint_offset = -1;   // /H
  std::int64_t hint_length = -1;
  std::int64_t hint_data = -1;     // where the hint stream's data begins
  std::int64_t hint_data_len = -1; // its /Length
  std::int64_t shared_at = -1;     // /S: the shared object table within the decoded data
  std::int64_t outline_at = -1;    // /O of the hint stream
  std::int64_t first_page = -1;    // /O
  std::int64_t first_end = -1;     // /E
  std::int64_t main_xref = -1;     // /T
  std::int64_t first_section = -1; // where the first-page section begins
  std::vector<std::int64_t> pages;        // page object numbers in order
  std::vector<std::int64_t> page_offsets; // and where they stand
};

// 'read_facts()' - the facts of a file the check finds no fault in.
layout_facts read_facts(const std::string &pdf);

// 'decoded_hints()' / 'replace_hints()' - the hint stream's decoded data;
// the file with other decoded data compressed in its place, padded to the
// same length (false when it does not fit).
std::string decoded_hints(const std::string &pdf, const layout_facts &f);
bool replace_hints(std::string &pdf, const layout_facts &f, const std::string &data);

// 'bits_get()' / 'bits_put()' - a field of width bits at bit position pos,
// most significant bit first.
std::uint64_t bits_get(const std::string &data, std::uint64_t pos, int width);
void bits_put(std::string &data, std::uint64_t pos, int width, std::uint64_t value);

// 'replace_number()' - the decimal number that stands at pos replaced by
// value, written in as many bytes (leading zeros or spaces as needed), so
// that no offset moves.
void replace_number(std::string &pdf, std::int64_t pos, std::int64_t value);

}  // namespace quire_check_test
