/*
 * Turns cross-reference entries into a list of objects in file order, each with the offset where
 * its bytes stop. The build collects the newest in-use entries, sorts them by offset, cuts each
 * extent at the next object or table, and then gives compressed objects the place of their stream.
 * The lookups afterwards go by object number through place_of_entry, or by offset with a binary
 * search that relies on the sorted order.
 */
#include "check/object_layout.h"

#include <algorithm>

namespace quire {

namespace {

// 'sort_by_offset()' - sort by offset. In number order the offsets of most
// files form a few rising runs (a linearized file's first page holds its
// highest numbers), which are merged; other orders are sorted outright.
void sort_by_offset(std::vector<std::pair<std::int64_t, std::uint32_t>> &at) {
  // Holds the index where each rising run begins; the size is appended later as the closing bound.
  // Offsets 50, 90, 10, 30 give {0, 2} and then {0, 2, 4}.
  std::vector<std::size_t> runs = {0};
  for (std::size_t i = 1; i < at.size(); ++i) {
    if (at[i] < at[i - 1]) runs.push_back(i);
    if (runs.size() > 16) {
      std::sort(at.begin(), at.end());
      return;
    }
  }
  runs.push_back(at.size());
  // Two bounds mean a single run is left, which also covers an empty list with its bounds {0, 0}.
  while (runs.size() > 2) {
    std::vector<std::size_t> merged = {0};
    for (std::size_t r = 0; r + 2 < runs.size(); r += 2) {
      std::inplace_merge(at.begin() + static_cast<std::ptrdiff_t>(runs[r]),
                         at.begin() + static_cast<std::ptrdiff_t>(runs[r + 1]),
                         at.begin() + static_cast<std::ptrdiff_t>(runs[r + 2]));
      merged.push_back(runs[r + 2]);
    }
    // An even number of bounds means an odd number of runs, so the last had no partner and its end
    // is carried over: {0, 2, 5, 9} becomes {0, 5, 9}.
    if (runs.size() % 2 == 0) merged.push_back(runs.back());
    runs = std::move(merged);
  }
}

}  // namespace

object_layout build_object_layout(const xref_data &x, std::int64_t len) {
  object_layout l;
  std::vector<std::pair<std::int64_t, std::uint32_t>> at;  // offset, entry index
  for (std::uint32_t i : x.newest) {
    const xref_entry &e = x.entries[i];
    if (e.kind == xref_kind::in_use && e.offset() >= 0 && e.offset() < len) at.push_back({e.offset(), i});
  }
  sort_by_offset(at);

  // The tables are boundaries too: an object before one ends where it begins.
  std::vector<std::int64_t> tables;
  for (const xref_section &s : x.sections)
    if (s.form == xref_form::table) tables.push_back(s.start);
  std::sort(tables.begin(), tables.end());

  // Entries that get no place below, such as superseded or free ones, keep -1.
  l.place_of_entry.assign(x.entries.size(), -1);
  l.objects.reserve(at.size());
  for (std::size_t k = 0; k < at.size(); ++k) {
    const std::int64_t offset = at[k].first;
    std::int64_t end = k + 1 < at.size() ? at[k + 1].first : len;
    // Finds the first table strictly after the object. With an object at 100, the next at 900 and
    // a table at 700, the end is 700.
    auto t = std::upper_bound(tables.begin(), tables.end(), offset);
    if (t != tables.end() && *t < end) end = *t;
    // The size before the push is the index the new object will get.
    l.place_of_entry[at[k].second] = static_cast<std::int32_t>(l.objects.size());
    l.objects.push_back({offset, x.entries[at[k].second].num, end});
  }

  // A compressed object stands where its object stream does.
  for (std::uint32_t i : x.newest) {
    const xref_entry &e = x.entries[i];
    if (e.kind != xref_kind::compressed) continue;
    // This needs the loop above to be finished, since the stream's own place is copied, even when
    // it is -1.
    const xref_entry *s = xref_find(x, e.stream_num());
    if (s && s->kind == xref_kind::in_use)
      l.place_of_entry[i] = l.place_of_entry[static_cast<std::size_t>(s - x.entries.data())];
  }
  return l;
}

std::int32_t place_of(const object_layout &layout, const xref_data &x, std::int64_t num) {
  const xref_entry *e = xref_find(x, num);
  if (!e) return -1;
  // The entry's index comes from its address within x.entries, so x must be the data the layout
  // was built from.
  return layout.place_of_entry[static_cast<std::size_t>(e - x.entries.data())];
}

std::int32_t first_place_from(const object_layout &layout, std::int64_t offset) {
  auto it = std::lower_bound(layout.objects.begin(), layout.objects.end(), offset,
                             [](const placed_object &o, std::int64_t v) { return o.offset < v; });
  return static_cast<std::int32_t>(it - layout.objects.begin());
}

std::int32_t place_at(const object_layout &layout, std::int64_t offset) {
  const std::int32_t k = first_place_from(layout, offset);
  // The search may stop at a later object or past the end, so the index is checked before the
  // offset is compared.
  return k < static_cast<std::int32_t>(layout.objects.size()) && layout.objects[static_cast<std::size_t>(k)].offset == offset
             ? k
             : -1;
}

}  // namespace quire
