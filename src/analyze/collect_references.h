// Indirect references ("N G R", ISO 32000-1, 7.3.10) in an object's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "lex/reference.h"

namespace quire {

// 'collect_references()' - append to list the distinct object numbers of the
// references in text[0, len), in text order, while list holds fewer than room
// numbers. list may hold numbers already; they count as taken.
//
// References inside literal strings, hex strings and comments are not taken,
// nor references to object 0 or below; "12 0 RG" is no reference. An
// unterminated comment or string ends the pass, keeping what came before it.
// skip_at, when not negative, is the position of the first digit of one
// reference that is read over without being taken. sites, when not null,
// receives the references read, in text order, taken or not, the first
// site_room of them.
void collect_references(const unsigned char *text, std::int64_t len,
                        std::vector<std::int64_t> &list, std::size_t room,
                        std::int64_t skip_at = -1, std::vector<reference_site> *sites = nullptr,
                        std::size_t site_room = 0);

// 'distinct_references()' - what collect_references gives for a text whose
// references next_reference found at sites (every one of them, in text
// order), without reading the text again.
void distinct_references(std::span<const reference_site> sites, std::vector<std::int64_t> &list,
                         std::size_t room, std::int64_t skip_at = -1);

// 'append_references()' - collect_references of a text whose numbers and
// sites are appended to lists that hold those of other texts: the numbers
// already in list count for nothing, room numbers may be added, and sites
// gets the first site_room references read (so that a text's numbers are
// list[size before, size after), and likewise its sites).
void append_references(const unsigned char *text, std::int64_t len, std::vector<std::int64_t> &list,
                       std::size_t room, std::vector<reference_site> &sites, std::size_t site_room);

}  // namespace quire
