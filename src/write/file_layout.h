// The byte layout of a linearized file (ISO 32000-1 Annex F) and the texts that
// frame the objects: the linearization dictionary, both cross-reference
// sections and both trailers.
//
// In file order: header (15 bytes), linearization dictionary (256 bytes),
// first-page cross-reference section and trailer, catalog (at E0), the
// document-level objects, hint stream (at H0), the first page's objects (up
// to E), the later pages', the
// shared and the other objects (up to X), main cross-reference section and
// trailer (up to L). The first-page section stands in front of the objects
// whose offsets it lists, so its size is planned from fixed-width entries and
// a ten-digit /Prev.
//
// With object streams both sections are cross-reference streams (ISO
// 32000-1, 7.5.8): the first-page one is the plan's second entry, right
// after the linearization dictionary, unfiltered and of a size planned from
// field widths that hold every offset the first-page section can have (and
// a /Prev of at least ten digits); the main one is the plan's last entry,
// at X, compressed with the PNG up predictor. Each names its objects by
// type: 1 for an object in the file (offset), 2 for one in an object stream
// (the stream's number and the index in it), 0 for a number without object.
// The fields are as narrow as the offsets and numbers allow, so files above
// 4 GiB get wider fields rather than an error. /T then names the byte before
// the main cross-reference stream.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "analyze/run_state.h"
#include "core/byte_buf.h"
#include "write/hint_stream.h"
#include "write/output_plan.h"

namespace quire {

// "%PDF-1.4", then a comment of four bytes above 127 that marks the file as
// binary. The version digits are the input's when it declares a later one.
inline constexpr std::array<unsigned char, 15> pdf_header = {
    '%', 'P', 'D', 'F', '-', '1', '.', '4', '\n', '%', 0xE2, 0xE3, 0xCF, 0xD3, '\n'};
inline constexpr std::size_t header_version_at = 5;  // "1.4" in pdf_header

// 'header_for()' - pdf_header with the version of the input's own header
// ("%PDF-" within its first 1024 bytes, then a digit, a period and a digit)
// when that version is later than 1.4; pdf_header otherwise. With
// object_streams the version is at least 1.5, the first to know them.
std::array<unsigned char, 15> header_for(const unsigned char *input, std::int64_t len,
                                         bool object_streams = false);
inline constexpr std::int64_t lin_dict_size = 256;
// Offset of the first-page section: header and linearization dictionary.
inline constexpr std::int64_t first_xref_pos = 15 + lin_dict_size;
// Cross-reference offsets are written with ten digits.
inline constexpr std::int64_t max_layout_offset = 9999999999;

struct file_layout {
  std::array<unsigned char, 15> header = pdf_header;

  // Trailer entries taken from the input (trailer_entries.h).
  std::string info;  // " /Info N 0 R" or ""
  std::string id;    // "/ID [...]"

  std::int64_t e0 = 0;  // the catalog's offset
  std::int64_t h0 = 0;  // the hint stream's offset
  std::int64_t e = 0;   // just past the first page's objects
  std::int64_t x = 0;   // the main cross-reference section
  std::int64_t t = 0;   // the white-space byte before the main section's first entry
  std::int64_t l = 0;   // the file length

  std::vector<std::int64_t> obj_offset;  // by new object number; entry 0 unused

  byte_buf first_section;  // header line, entries, trailer, "%%EOF" line
  byte_buf main_section;   // header line, free entry, entries
  byte_buf main_trailer;

  // The first-page cross-reference stream (object streams only): the field
  // widths of its rows, where in its text the rows and the /Prev digits
  // stand, and how many digits /Prev has.
  int first_w2 = 0, first_w3 = 0;
  std::uint64_t first_rows_at = 0;
  std::uint64_t prev_at = 0;
  int prev_digits = 10;

  // The hint tables, when plan_layout needed them for the first-page
  // cross-reference stream (object streams only), for build_hint_stream.
  hint_tables hints;
};

// 'append_first_trailer()' - the first-page trailer with the given /Prev,
// assembled by appending (only numbers are formatted).
void append_first_trailer(byte_buf &b, const output_plan &plan, const file_layout &lay,
                          std::int64_t prev);

// 'plan_layout()' - the trailer entries, E0 and H0, from the object texts
// (the texts of the entries before the hint stream must be final), and with
// object streams the text of the first-page cross-reference stream (its
// rows still zero), sized with the hint tables (lay.hints, for which every
// text after the hint stream must be final too). Run before the hint stream
// is built.
void plan_layout(const run_state &run, output_plan &plan, file_layout &lay);

// 'finish_layout()' - the linearization dictionary (the text of the plan's
// first entry), every offset, both sections and both trailers, once every
// other entry has its text.
// False, with the message set, when an offset would not fit in ten digits.
bool finish_layout(const run_state &run, output_plan &plan, file_layout &lay);

}  // namespace quire
