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
  std::vector<std::pair<std::int64_t, std::int32_t>> scanned;             // (header_pos, entry)
  std::vector<std::pair<std::pair<std::int64_t, std::int64_t>, std::int32_t>> members;  // ((container, index), entry)

  explicit entry_places(const obj_list &table) {
    for (std::size_t i = 0; i < table.entries.size(); ++i) {
      const obj_entry &e = table.entries[i];
      const auto idx = static_cast<std::int32_t>(i);
      if (e.container_pos >= 0)
        members.push_back({{e.container_pos, e.member_index}, idx});
      else if (e.header_pos >= 0)
        scanned.push_back({e.header_pos, idx});
    }
    std::sort(scanned.begin(), scanned.end());
    std::sort(members.begin(), members.end());
  }

  std::int32_t at_header(std::int64_t pos) const {
    auto it = std::lower_bound(scanned.begin(), scanned.end(), std::make_pair(pos, std::int32_t{-1}));
    return it != scanned.end() && it->first == pos ? it->second : -1;
  }
  std::int32_t member(std::int64_t container, std::int64_t index) const {
    const auto key = std::make_pair(container, index);
    auto it = std::lower_bound(members.begin(), members.end(), std::make_pair(key, std::int32_t{-1}));
    return it != members.end() && it->first == key ? it->second : -1;
  }
};

// 'header_of()' - the header position of the object an in-use entry names,
// when the entry points at it; -1 otherwise.
std::int64_t header_of(const unsigned char *input, std::int64_t len, const xref_entry &e) {
  if (e.kind != xref_kind::in_use || entry_target_of(input, len, e) == entry_target::elsewhere) return -1;
  return skip_pdf_ws(input, len, e.offset());
}

// 'entry_for()' - the table entry that the in-use or compressed entry e
// names, when it is there with e's number; -1 otherwise.
std::int32_t entry_for(const obj_list &table, const entry_places &places, const unsigned char *input,
                       std::int64_t len, const xref_data &x, const xref_entry &e) {
  std::int32_t idx = -1;
  if (e.kind == xref_kind::in_use) {
    const std::int64_t h = header_of(input, len, e);
    if (h >= 0) idx = places.at_header(h);
  } else if (e.kind == xref_kind::compressed) {
    const xref_entry *container = xref_find(x, e.stream_num());
    const std::int64_t h = container ? header_of(input, len, *container) : -1;
    if (h >= 0) idx = places.member(h, e.stream_index());
  }
  if (idx >= 0 && table.entries[static_cast<std::size_t>(idx)].num != e.num) idx = -1;
  return idx;
}

// 'keep_chosen()' - move the kept entries down, in their order: for each
// number the decided entry, or its last one where nothing is decided; no
// cross-reference stream. Returns how many of those kept were decided.
std::int64_t keep_chosen(obj_list &table, const number_map &decided, std::int64_t max_num) {
  const std::size_t count = table.entries.size();
  number_map last(max_num, count, -1);
  for (std::size_t i = 0; i < count; ++i) last.set(table.entries[i].num, static_cast<std::int32_t>(i));
  std::size_t kept = 0;
  std::int64_t kept_decided = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const obj_entry &e = table.entries[i];
    const std::int32_t d = decided.get(e.num);
    const std::int32_t keep = d == undecided ? last.get(e.num) : d;
    if (keep != static_cast<std::int32_t>(i) || e.is_xref_stream) continue;
    kept_decided += d >= 0;
    if (kept != i) table.entries[kept] = std::move(table.entries[i]);
    ++kept;
  }
  table.entries.erase(table.entries.begin() + static_cast<std::ptrdiff_t>(kept), table.entries.end());
  table.indexed = false;
  return kept_decided;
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
  for (std::uint32_t k : x.newest) {
    const xref_entry &e = x.entries[k];
    if (e.num < 1) continue;
    if (e.kind == xref_kind::free) {
      free_candidates.push_back(k);
      continue;
    }
    const std::int32_t idx = entry_for(table, places, input, len, x, e);
    if (idx >= 0) {
      decided.set(e.num, idx);
    } else if (e.section >= 0 && static_cast<std::size_t>(e.section) < wrong.size()) {
      wrong[static_cast<std::size_t>(e.section)] = 1;
    }
  }
  for (std::uint32_t k : free_candidates) {
    const xref_entry &e = x.entries[k];
    const auto s = static_cast<std::size_t>(e.section);
    if (s >= x.sections.size() || !x.sections[s].complete || wrong[s]) continue;
    decided.set(e.num, left_free);
    out.free_numbers.push_back(e.num);
  }

  out.from_xref = keep_chosen(table, decided, max_num);
  out.from_scan = static_cast<std::int64_t>(table.entries.size()) - out.from_xref;
  return out;
}

}  // namespace quire
