// Choosing each number's definition. The raw scan finds every definition in
// the file: those an incremental update replaced, copies an editor left
// unreferenced, object headers inside stream data. Readers show the one the
// cross-reference data names, so that one is kept wherever the data names
// one that is there; where the data is missing, damaged or wrong, the scan's
// last definition is the best guess, since updates are appended.
#include "analyze/choose_definitions.h"

#include <algorithm>
#include <unordered_map>

#include "lex/white_space.h"
#include "xref/object_at.h"

namespace quire {

namespace {

// What is decided for one number.
constexpr std::int32_t undecided = -1;  // the scan's last definition
constexpr std::int32_t left_free = -2;  // no definition

// Per object number, a value: a slot array when the numbers are dense, a
// map when a few large numbers would make it big.
class number_map {
 public:
  number_map(std::int64_t max_num, std::size_t count, std::int32_t fill) : fill_(fill) {
    if (max_num <= 16 * static_cast<std::int64_t>(count) + 65536)
      dense_.assign(static_cast<std::size_t>(max_num) + 1, fill);
    else
      sparse_.reserve(count);
  }
  std::int32_t get(std::int64_t n) const {
    if (!dense_.empty()) return n < static_cast<std::int64_t>(dense_.size()) ? dense_[static_cast<std::size_t>(n)] : fill_;
    auto it = sparse_.find(n);
    return it == sparse_.end() ? fill_ : it->second;
  }
  void set(std::int64_t n, std::int32_t v) {
    if (!dense_.empty()) {
      if (n < static_cast<std::int64_t>(dense_.size())) dense_[static_cast<std::size_t>(n)] = v;
    } else {
      sparse_[n] = v;
    }
  }

 private:
  std::int32_t fill_;
  std::vector<std::int32_t> dense_;
  std::unordered_map<std::int64_t, std::int32_t> sparse_;
};

// Where the table's entries stand: the scanned ones by header position, the
// members by their object stream's header position and their index.
struct entry_places {
  std::vector<std::pair<std::int64_t, std::int32_t>> scanned;  // (header_pos, entry), rising
  // Per object stream (by header position): where its members stand in the
  // table, which keeps them together in index order.
  struct member_run {
    std::int32_t first = 0;  // entry of the first member
    std::int32_t count = 0;
  };
  std::unordered_map<std::int64_t, member_run> streams;

  explicit entry_places(const obj_list &table) {
    scanned.reserve(table.entries.size());
    // The members of a stream come one after another: its run is looked up
    // once for all of them (the map's elements stay where they are).
    std::int64_t last_container = -1;
    member_run *last_run = nullptr;
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const obj_entry &e = table.entries[i];
      const auto idx = static_cast<std::int32_t>(i);
      if (e.container_pos >= 0) {
        if (e.container_pos != last_container) {
          last_container = e.container_pos;
          last_run = &streams[e.container_pos];
        }
        member_run &run = *last_run;
        if (run.count == 0) run.first = idx;
        ++run.count;
      } else if (e.header_pos >= 0) {
        scanned.push_back({e.header_pos, idx});
      }
    }
    // They come in file order already, unless damage put objects out of it.
    if (!std::is_sorted(scanned.begin(), scanned.end())) std::sort(scanned.begin(), scanned.end());
  }

  // 'at_header()' - the entry whose header stands at pos, or -1. Most files
  // hold their objects in the order of their numbers, in which they are
  // asked for: the place after the last answer is tried first.
  std::int32_t at_header(std::int64_t pos) const {
    if (hint < scanned.size() && scanned[hint].first == pos) return scanned[hint++].second;
    auto it = std::lower_bound(scanned.begin(), scanned.end(), std::make_pair(pos, std::int32_t{-1}));
    if (it == scanned.end() || it->first != pos) return -1;
    hint = static_cast<std::size_t>(it - scanned.begin()) + 1;
    return it->second;
  }
  mutable std::size_t hint = 0;  // where at_header looks first

  // The stream that member was asked about last, and its run (null: none).
  mutable std::int64_t asked_container = -1;
  mutable const member_run *asked_run = nullptr;

  // 'member()' - the entry of the member at index of the object stream whose
  // header stands at container, or -1. Members passed over leave gaps in
  // the run, so the member is looked for from its index down.
  std::int32_t member(const obj_list &table, std::int64_t container, std::int64_t index) const {
    if (container != asked_container) {
      auto it = streams.find(container);
      asked_container = container;
      asked_run = it == streams.end() ? nullptr : &it->second;
    }
    if (!asked_run || index < 0) return -1;
    const member_run &run = *asked_run;
    std::int64_t k = std::min<std::int64_t>(index, run.count - 1);
    for (; k >= 0; --k) {
      const obj_entry &m = table.entries[static_cast<std::size_t>(run.first + k)];
      if (m.container_pos != container) return -1;
      if (m.member_index == index) return run.first + static_cast<std::int32_t>(k);
      if (m.member_index < index) return -1;
    }
    return -1;
  }
};

// 'header_of()' - the header position of the object an in-use entry names,
// when the entry points at it; -1 otherwise. Most entries point exactly at
// the header of a scanned object of their number and generation, which the
// scan has read already; only the others are read again.
std::int64_t header_of(const obj_list &table, const entry_places &places, const unsigned char *input,
                       std::int64_t len, const xref_entry &e) {
  if (e.kind != xref_kind::in_use) return -1;
  const std::int32_t at = places.at_header(e.offset());
  if (at >= 0) {
    const obj_entry &o = table.entries[static_cast<std::size_t>(at)];
    if (o.num == e.num && o.gen == e.gen()) return e.offset();
  }
  if (entry_target_of(input, len, e) == entry_target::elsewhere) return -1;
  return skip_pdf_ws(input, len, e.offset());
}

// 'entry_for()' - the table entry that the in-use or compressed entry e
// names, when it is there with e's number; -1 otherwise.
struct last_stream {
  std::int64_t stream = -1;  // the object stream looked up last
  std::int64_t header = -1;  // where its header stands, or -1
};

std::int32_t entry_for(const obj_list &table, const entry_places &places, const unsigned char *input,
                       std::int64_t len, const xref_data &x, const xref_entry &e, last_stream &last) {
  std::int32_t idx = -1;
  if (e.kind == xref_kind::in_use) {
    const std::int64_t h = header_of(table, places, input, len, e);
    if (h >= 0) idx = places.at_header(h);
  } else if (e.kind == xref_kind::compressed) {
    // Members of one stream come one after the other: its header is looked
    // up once for all of them.
    if (e.stream_num() != last.stream) {
      const xref_entry *container = xref_find(x, e.stream_num());
      last.stream = e.stream_num();
      last.header = container ? header_of(table, places, input, len, *container) : -1;
    }
    const std::int64_t h = last.header;
    if (h >= 0) idx = places.member(table, h, e.stream_index());
  }
  if (idx >= 0 && table.entries[static_cast<std::size_t>(idx)].num != e.num) idx = -1;
  return idx;
}

// 'keep_chosen()' - move the kept entries down, in their order: for each
// number the decided entry, or its last one where nothing is decided; no
// cross-reference stream. Returns how many were kept undecided.
std::int64_t keep_chosen(obj_list &table, const number_map &decided, std::int64_t max_num) {
  const std::size_t count = table.entries.size();
  number_map last(max_num, count, -1);
  for (std::size_t i = 0; i < count; ++i) last.set(table.entries[i].num, static_cast<std::int32_t>(i));
  std::size_t kept = 0;
  std::int64_t scanned = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const obj_entry &e = table.entries[i];
    const std::int32_t d = decided.get(e.num);
    const std::int32_t keep = d == undecided ? last.get(e.num) : d;
    if (keep != static_cast<std::int32_t>(i) || e.is_xref_stream) continue;
    if (kept != i) table.entries[kept] = std::move(table.entries[i]);
    ++kept;
    scanned += d == undecided;
  }
  table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(kept), table.entries.end());
  table.indexed = false;
  return scanned;
}

// 'drop_xref_streams()' - leave out the cross-reference streams only.
void drop_xref_streams(obj_list &table) {
  std::erase_if(table.entries, [](const obj_entry &e) { return e.is_xref_stream != 0; });
  table.indexed = false;
}

}  // namespace

chosen_definitions choose_definitions(obj_list &table, const unsigned char *input, std::int64_t len,
                                      const xref_data &x) {
  chosen_definitions out;
  if (table.entries.empty()) return out;
  const std::int64_t max_num = max_object_number(table);
  if (max_num > max_object_num) {
    drop_xref_streams(table);
    return out;
  }

  // What the data says of each number it gives, and which sections are
  // right in every entry they give: only those are believed when they say
  // a number is free.
  const entry_places places(table);
  number_map decided(max_num, table.entries.size(), undecided);
  std::vector<std::uint8_t> wrong(x.sections.size(), 0);
  std::vector<std::uint32_t> free_candidates;
  last_stream last;
  for (std::uint32_t k : x.newest) {
    const xref_entry &e = x.entries[k];
    if (e.num < 1) continue;
    if (e.kind == xref_kind::free) {
      free_candidates.push_back(k);
      continue;
    }
    const std::int32_t idx = entry_for(table, places, input, len, x, e, last);
    if (idx >= 0) {
      decided.set(e.num, idx);
    } else {
      // An entry that points at its object's header is right, also when
      // the object is not in the table: an object stream, which its
      // members replaced, or a cross-reference stream.
      if (e.kind != xref_kind::in_use || header_of(table, places, input, len, e) < 0) out.wrong_entries = true;
      if (e.section >= 0 && static_cast<std::size_t>(e.section) < wrong.size()) wrong[static_cast<std::size_t>(e.section)] = 1;
    }
  }
  for (std::uint32_t k : free_candidates) {
    const xref_entry &e = x.entries[k];
    const auto s = static_cast<std::size_t>(e.section);
    if (s >= x.sections.size() || !x.sections[s].complete || wrong[s]) continue;
    decided.set(e.num, left_free);
    out.free_numbers.push_back(e.num);
  }

  out.scanned = keep_chosen(table, decided, max_num);
  return out;
}

}  // namespace quire
