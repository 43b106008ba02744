// Renumbering of the indirect references in PDF object text.
#pragma once

#include <cstdint>

#include "core/byte_buf.h"
#include "lex/reference.h"

namespace quire {

// 'rewrite_references_into()' - append len bytes of PDF object text to out,
// with every indirect reference "a g R" whose object has a new number written
// as "map[a] 0 R".
//
// map (in) is the renumbering map, max_old its last valid index; map[a] of 0
// means no new number. A reference without one is written as null: its
// object is not in the output, and ISO 32000-1 (7.3.10) reads a reference to
// a missing object as null. Parts
// are rejoined with single spaces in every recognised reference; nothing
// inside literal strings, hex strings or comments is touched, and every other
// byte is copied unchanged. A len of 0 or less appends nothing.
//
// The second form takes the references of the text as a walk with
// next_reference found them (sites, count of them, in text order), and
// writes the same bytes without reading the text again; only the text from
// position from on is written (no site may begin before it).
void rewrite_references_into(byte_buf &out, const unsigned char *text, std::int64_t len,
                             const reference_site *sites, std::size_t count, const std::int32_t *map,
                             std::int64_t max_old, std::int64_t from = 0);
void rewrite_references_into(byte_buf &out, const unsigned char *text, std::int64_t len,
                             const std::int32_t *map, std::int64_t max_old);

// 'rewrite_references()' - the rewritten text in a buffer of its own (which
// always has storage, even for an empty text).
byte_buf rewrite_references(const unsigned char *text, std::int64_t len, const std::int32_t *map,
                            std::int64_t max_old);

// 'append_decimal()' - append the decimal digits of v (a "-" first when
// negative): numbers reach output text this way, never through a format.
void append_decimal(byte_buf &out, std::int64_t v);

// 'decimal_length()' - the number of characters append_decimal writes for
// v >= 0.
std::uint64_t decimal_length(std::int64_t v);

}  // namespace quire
