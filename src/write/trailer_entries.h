// The entries that both trailers take over from the input: the reference to
// the document information dictionary and the file identifier.
#pragma once

#include <cstdint>
#include <string>

#include "analyze/run_state.h"
#include "write/output_plan.h"

namespace quire {

// 'derived_file_id()' - the identifier written when the input has none that
// can be copied: "/ID [<d><d>]", d the 32 hex digits of the input's
// content_digest, so that the same input always gets the same identifier and
// different inputs different ones.
std::string derived_file_id(const unsigned char *data, std::int64_t len);

// 'info_entry()' - " /Info N 0 R" naming the input's document information
// dictionary by its new number, or "" when the input names none or that
// object is not in the output. Found as the catalog is found through /Root:
// the last /Info of the input, then its object number.
std::string info_entry(const run_state &run, const output_plan &plan);

// Where the input's last /Info and last /ID stand (as find_last_key finds
// each), or -1.
struct trailer_keys {
  std::int64_t info = -1;
  std::int64_t id = -1;
};

// 'find_trailer_keys()' - both keys in one walk from the end of data
// (find_last_keys).
trailer_keys find_trailer_keys(const unsigned char *data, std::int64_t len);

// The entries from keys that find_trailer_keys found: info_at is the input's
// last /Info, id_at its last /ID (-1 for none).
std::string info_entry(const run_state &run, const output_plan &plan, std::int64_t info_at);
std::string file_id_entry(const unsigned char *data, std::int64_t len, std::int64_t id_at);

// 'file_id_entry()' - the trailers' "/ID [...]" entry. When the input's last
// /ID is an array of exactly two strings (hex strings of 2 to 64 digits,
// literal strings of at most 64 bytes), both are copied byte for byte with
// nothing between them; otherwise derived_file_id().
std::string file_id_entry(const unsigned char *data, std::int64_t len);

}  // namespace quire
