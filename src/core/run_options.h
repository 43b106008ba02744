// What a caller may choose about a run of the optimizer, and what the run
// tells it back. The C interface always runs with the defaults and is told
// nothing; the command sets them from its options and reports what it is
// told.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quire {

// The shape of the output's page tree.
enum class page_tree_shape {
  flat,      // one node, the root, whose kids are all the pages
  balanced,  // the last page a kid of the root, the others under one node (see page_tree_plan.h)
};

inline constexpr int page_tree_fanout = 32;

// Whether the output packs objects into object streams, indexed by
// cross-reference streams (PDF 1.5), or is written with classic
// cross-reference tables.
enum class object_stream_mode {
  automatic,  // object streams when the input had object streams or a cross-reference stream
  always,     // object streams for every input
  never,      // classic cross-reference tables for every input
};

struct run_options {
  page_tree_shape page_tree = page_tree_shape::balanced;
  object_stream_mode object_streams = object_stream_mode::automatic;
  // Streams without a filter get /FlateDecode when that makes them smaller
  // (XMP metadata streams excepted).
  bool compress_streams = false;
  // Flush the new file to the disk (fsync) before it replaces the old one,
  // and its folder after the rename; a file written directly where the
  // system can.
  bool sync = false;
  // Replace a regular file only (the command's --in-place): an output path
  // that names anything else (a pipe, a device, a descriptor) is refused
  // before the input is opened, since reading a pipe could wait forever.
  bool regular_output_only = false;
  // A page that the page tree names but whose object cannot be read fails
  // the run; with this set, an empty page (the MediaBox it inherits, or US
  // Letter) takes its place instead, so that the pages keep their numbers.
  bool replace_unreadable_pages = false;
  // A signed document is refused, since rewriting it invalidates every
  // signature it holds; with this set, it is written anyway.
  bool allow_signed = false;
  // The password that opens an encrypted input, its user or its owner
  // password; none: the empty user password alone is tried. The command
  // reads it from --password-file; it is never printed or put in a message.
  std::optional<std::string> password;
  // The caller takes a password (the command): an input that needs one is
  // refused with a message that says how to give it, rather than the C
  // interface's.
  bool takes_password = false;
  // Tests only: the initialisation vectors of AES encryption follow from
  // this seed instead of the system's random source (0), so that two runs
  // write the same bytes. The command and the C interface never set it.
  std::uint64_t fixed_iv_seed = 0;
};

// What became of the input's cross-reference data.
enum class xref_repair : std::uint8_t {
  none,     // read as it stands, every entry right
  missing,  // none found: every object was found by scanning the file
  broken,   // cut, unreadable or wrong in places: the objects it does not give rightly were found by scanning
};

// What a successful run did that the caller should hear of.
struct run_report {
  std::int32_t replaced_pages = 0;      // unreadable pages written as empty pages
  std::int32_t page_count = 0;          // pages of the output
  bool signatures_invalidated = false;  // a signed document was written (allow_signed)
  // Damage the run repaired: the cross-reference data, and how many of the
  // objects kept it did not give rightly (0 when it is sound); a file cut
  // short, which ends without an end-of-file marker.
  xref_repair xref = xref_repair::none;
  std::int64_t scanned_objects = 0;
  bool cut_short = false;
  // The numbers of the pages replaced (1 the first), rising.
  std::vector<std::int32_t> replaced_page_numbers = {};
};

}  // namespace quire
