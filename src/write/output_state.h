// The output side of a quire_optimize run: page groups, object classes, the
// renumbering map and the output texts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "core/byte_buf.h"

namespace quire {

// A growable list of signed 64-bit values: object numbers of a page's group,
// or shared-object identifiers of a page.
struct page_group {
  std::vector<std::int64_t> vals;
  std::int32_t count() const { return static_cast<std::int32_t>(vals.size()); }
};

// 'pg_push()' - append one value.
inline void pg_push(page_group &g, std::int64_t v) { g.vals.push_back(v); }

// One output object: its new number and its complete text, from "N 0 obj"
// to the line break after "endobj". The data of a stream object is not
// copied: text runs up to the line "stream", data points at the stream data
// where it stands in the run's input, and tail is what follows the data (the
// line end, "endstream" and "endobj"). Other objects have all of it in text.
struct out_rec {
  std::int32_t num = 0;
  byte_buf text;
  const unsigned char *data = nullptr;  // into the run's input_buf, not owned
  std::uint64_t data_len = 0;
  std::string_view tail;                // static text

  // 'size()' - the object's length in the file.
  std::uint64_t size() const { return text.len + data_len + tail.size(); }
};

struct output_state {
  std::vector<page_group> page_groups;      // one per page, page order
  std::vector<std::int64_t> rest_list;      // groups 1.. concatenated
  std::vector<std::int64_t> shared_list;    // used by two or more later pages
  std::vector<std::int64_t> other_list;     // the rest; the page tree root first
  std::vector<std::int32_t> new_num;        // old number -> new number, 0 for none
  std::int64_t max_old = 0;                 // largest old object number
  std::int32_t lin_num = 0;                 // the linearization dictionary's number
  std::int32_t total_size = 0;              // hint_number() + 1 + count of group 0
  std::vector<std::int64_t> doc_list;       // document-level objects, after the catalog

  // The outline hierarchy, in file order: with /PageMode /UseOutlines right
  // after the first page's page object in group 0, otherwise right after the
  // page tree root in other_list. has_outlines: the hierarchy has an object,
  // and the hint stream carries an outline hint table.
  std::vector<std::int64_t> outline_list;
  bool outlines_first_page = false;
  bool has_outlines = false;
  std::vector<out_rec> out_recs;            // indexed by new number, total_size entries
};

// 'hint_number()' - the hint stream's new number: after the linearization
// dictionary, the catalog and the document-level objects.
inline std::int32_t hint_number(const output_state &out) {
  return out.lin_num + 2 + static_cast<std::int32_t>(out.doc_list.size());
}

}  // namespace quire
