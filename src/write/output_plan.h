// The plan of the output file: one ordered list of every object the
// linearized file holds, in file order, each with its new number, the part of
// the file it belongs to and, once built, its text.
//
// The plan is the one place that states the order and the numbering of the
// output. Object texts (object_bodies), the hint tables (hint_stream), the
// offsets and cross-reference sections (file_layout) and the writer
// (write_output) all read it; none of them restates the order.
//
// In file order:
//   linearization dictionary, catalog, document-level objects, hint stream,
//   the first page's part (its page object, under /PageMode /UseOutlines the
//   outline hierarchy, then everything else the first page uses),
//   each later page's part (its page object first), the shared objects,
//   the other objects (the page tree root, the outline hierarchy unless it
//   stands with the first page, then the rest).
// Numbering: the objects after the first page's part get 1, 2, ... in file
// order (the main cross-reference section); the linearization dictionary and
// everything up to the end of the first page's part follow them (the
// first-page section), so that each section covers one contiguous range.
//
// With object streams (object_stream_layout), the second entry is the
// first-page cross-reference stream and the last the main one; each part of
// the file may hold object streams of its own, each followed in the list by
// the objects it holds (their container and index_in_stream say where they
// are). Such compressed objects take no bytes of their own in the file: they
// are numbered after every other object of their section, so that the
// objects that stand in the file keep consecutive numbers part by part, as
// the hint tables describe them.
//
// Adding a kind of object: a value of entry_kind, the place where
// make_output_plan puts such entries, and the body builder that fills their
// text. Readers of offsets and lengths take every entry as it comes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "analyze/run_state.h"
#include "codec/deflate.h"
#include "codec/iv_source.h"
#include "core/byte_buf.h"
#include "core/heap_block.h"
#include "write/page_groups.h"
#include "write/page_tree_plan.h"

namespace quire {

// What an output object is made from.
enum class entry_kind : std::uint8_t {
  input_object,        // an object of the input, renumbered
  linearization_dict,  // written by the layout, padded to a fixed size
  hint_stream,         // the primary hint stream
  page_node,           // a node of the rebuilt page tree (not the root)
  object_stream,       // an object stream: the entries right after it that it holds
  xref_stream,         // a cross-reference stream: the first-page one or the main one
};

// The part of the linearized file an object belongs to (ISO 32000-1, Annex F).
enum class file_part : std::uint8_t {
  linearization,  // the linearization dictionary
  document,       // the catalog and the document-level objects
  hints,          // the hint stream
  first_page,     // the first page's objects
  later_page,     // one later page's objects
  shared,         // objects that several later pages use
  outline,        // the outline hierarchy
  other,          // everything else
  cross_reference,  // a cross-reference stream
};

// One output object: its complete text, from "N 0 obj" to the line break
// after "endobj". The data of a stream object is not copied: text runs up to
// the line "stream", data points at the stream data where it stands in the
// run's input, and tail is what follows the data (the line end, "endstream"
// and "endobj"). Other objects have all of it in text.
//
// The texts of input objects and page tree nodes stand one after another in
// the plan's texts (build_object_texts); what the layout, the hint stream and
// the object streams make for one object alone is owned by its out_rec
// (own_text, own_data).
struct out_rec {
  const unsigned char *text = nullptr;  // text_len bytes: into the plan's texts or own_text's
  std::uint64_t text_len = 0;
  const unsigned char *data = nullptr;  // into the run's input_buf or into owned
  std::uint64_t data_len = 0;
  std::string_view tail;                // static text
  byte_buf owned_text;                  // a text made for this object alone
  heap_block<unsigned char> owned;      // data made by the writer (compressed streams)

  // 'size()' - the object's length in the file.
  std::uint64_t size() const { return text_len + data_len + tail.size(); }

  std::string_view text_view() const {
    return {reinterpret_cast<const char *>(text), static_cast<std::size_t>(text_len)};
  }

  // 'own_text()' - the object's text is all of b, made by the writer.
  void own_text(byte_buf b) {
    owned_text = std::move(b);
    text = owned_text.data.get();
    text_len = owned_text.len;
  }

  // 'own_data()' - the object's data is block[0, len), made by the writer.
  void own_data(heap_block<unsigned char> block, std::uint64_t len) {
    owned = std::move(block);
    data = owned.get();
    data_len = len;
  }
};

struct plan_entry {
  entry_kind kind = entry_kind::input_object;
  file_part part = file_part::other;
  std::int32_t page = -1;      // the page whose part holds it (0 for the first page's), or -1
  std::int32_t num = 0;        // new object number
  std::int64_t old_num = 0;    // the input object's number (input objects only)
  std::int32_t node = -1;      // the page tree node it holds (page_node entries and the root)
  std::int32_t container = -1;        // compressed: index in entries of its object stream
  std::int32_t index_in_stream = -1;  // compressed: its place in that stream
  std::int32_t members = 0;           // object streams: the entries after it that it holds
  const obj_entry *source = nullptr;  // the input object (input objects only), not owned
  out_rec rec;                 // the text, once the body builders have run;
                               // compressed objects: what their object stream
                               // holds of them, up to the LF that follows it

  bool compressed() const { return container >= 0; }
};

struct output_plan {
  std::vector<plan_entry> entries;     // in file order
  byte_buf texts;                      // the texts of build_object_texts, in file order
  std::vector<std::int32_t> new_num;   // old number -> new number, 0 for none
  std::int64_t max_old = 0;            // largest old object number
  std::vector<std::int32_t> at_num;    // new number -> index into entries, -1 for none
  std::int32_t lin_num = 0;            // the linearization dictionary's number
  std::int32_t total_size = 0;         // one more than the largest new number
  std::int32_t catalog_num = 0;        // the catalog's new number
  bool object_stream_layout = false;   // object streams and cross-reference streams

  // Where the parts begin in entries. Page p's part is
  // [page_begin[p], page_begin[p + 1]); page_begin has one value per page
  // and one more, where the shared objects begin.
  std::size_t hint_at = 0;
  std::vector<std::size_t> page_begin;
  std::size_t shared_end = 0;          // the other objects follow
  std::size_t outline_begin = 0;       // the outline hierarchy, consecutive
  std::size_t outline_count = 0;
  bool outlines_first_page = false;    // the outline hierarchy is part of the first page

  // The output's page tree; node_num holds each node's new number (the
  // root's is the input root's).
  page_tree_plan tree;
  std::vector<std::int32_t> node_num;

  // Where the AES vectors of an encrypted output come from: entry i takes
  // the vectors from counter i * iv_block on (encrypt_output.h).
  iv_source ivs;

  // The compressor state of the thread that builds the plan's objects, made
  // when it first compresses one; kept for the next.
  std::unique_ptr<deflate_state> compressor;
  deflate_state &compressor_state() {
    if (!compressor) compressor = std::make_unique<deflate_state>();
    return *compressor;
  }

  std::int32_t page_count() const {
    return page_begin.empty() ? 0 : static_cast<std::int32_t>(page_begin.size() - 1);
  }
  std::span<const plan_entry> range(std::size_t begin, std::size_t end) const {
    return {entries.data() + begin, end - begin};
  }
  std::span<const plan_entry> page_part(std::int32_t p) const {
    return range(page_begin[static_cast<std::size_t>(p)], page_begin[static_cast<std::size_t>(p) + 1]);
  }
  std::span<const plan_entry> shared_part() const { return range(page_begin.back(), shared_end); }
  std::span<const plan_entry> outline_part() const {
    return range(outline_begin, outline_begin + outline_count);
  }
  bool has_outlines() const { return outline_count > 0; }

  // 'new_number()' - the new number of an input object, 0 when it has none.
  std::int32_t new_number(std::int64_t old) const {
    if (old < 1 || old > max_old) return 0;
    return new_num[static_cast<std::size_t>(old)];
  }
  // 'at()' - the entry that carries new number n, or null.
  const plan_entry *at(std::int32_t n) const {
    if (n < 1 || n >= static_cast<std::int32_t>(at_num.size()) || at_num[static_cast<std::size_t>(n)] < 0)
      return nullptr;
    return &entries[static_cast<std::size_t>(at_num[static_cast<std::size_t>(n)])];
  }
};

// 'entry_size()' - bytes of an entry in the file (0 before its text is
// built, and for an object that stands in an object stream).
inline std::uint64_t entry_size(const plan_entry &e) { return e.compressed() ? 0 : e.rec.size(); }

// 'in_file_count()' - the entries of a run that stand in the file themselves
// (object streams count, the objects they hold do not).
inline std::size_t in_file_count(std::span<const plan_entry> part) {
  std::size_t n = 0;
  for (const plan_entry &e : part) n += e.compressed() ? 0 : 1;
  return n;
}

// 'bytes_of()' - bytes of a run of entries.
inline std::uint64_t bytes_of(std::span<const plan_entry> part) {
  std::uint64_t sum = 0;
  for (const plan_entry &e : part) sum += entry_size(e);
  return sum;
}

// 'make_output_plan()' - the entries of the output in file order, numbered,
// from the classes of build_page_groups. Texts stay empty: the body builders
// fill them. run (in): the analysed document and its options; groups (in);
// plan (out).
//
// A page tree of more than one node (page_tree_plan.h) changes the other
// objects: the outline hierarchy (unless it stands with the first page) opens
// them, and the root and then the new nodes, top level first, close them,
// right before the main cross-reference section. No hint table counts the
// nodes. The input's other nodes are left out then, but for those that an
// object outside the tree names (nodes_named_elsewhere), which stay as empty
// nodes.
//
// With object streams (run.options.object_streams, and for automatic whether
// the input had object streams or a cross-reference stream) every part packs
// the objects that may stand in an object stream (packable_object) into
// streams of at most objects_per_stream objects, when there are enough of
// them to gain from it (worth_a_stream). A part's page object stays first
// and in the file; the object streams follow it, then the part's other
// objects.
void make_output_plan(const run_state &run, const page_classes &groups, output_plan &plan);

// Most objects one object stream holds: enough that the large parts (the
// shared and the other objects) compress as a whole, few enough that a
// reader who needs one of them inflates some tens of KiB.
inline constexpr std::int32_t objects_per_stream = 1000;

// 'uses_object_streams()' - whether a run of these options on this input
// writes object streams.
bool uses_object_streams(const run_state &run);

}  // namespace quire
