// The reference scanner of the page attribution. The references are those
// of next_reference, the reading that renumbering uses too: every reference
// that the output rewrites is one that the attribution followed.
#include "analyze/collect_references.h"

#include "lex/reference.h"

namespace quire {

namespace {

// The numbers already in the list from index from on. A short list is
// searched; a long one gets an open-addressing set, so that a text with many
// references (a long /Annots array) is still read in linear time.
struct taken_set {
  static constexpr std::size_t linear_limit = 16;
  const std::vector<std::int64_t> &list;
  std::size_t from = 0;
  std::vector<std::int64_t> slots;  // 0 marks a free slot; numbers are at least 1

  std::size_t size() const { return list.size() - from; }

  bool contains(std::int64_t v) const {
    if (slots.empty()) {
      for (std::size_t k = from; k < list.size(); ++k)
        if (list[k] == v) return true;
      return false;
    }
    for (std::size_t i = hash(v);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i] == v) return true;
      if (slots[i] == 0) return false;
    }
  }

  // 'build()' - the set of the whole list, once it has grown long.
  void build() {
    std::size_t size = 64;
    while (size < 4 * this->size()) size *= 2;
    slots.assign(size, 0);
    for (std::size_t k = from; k < list.size(); ++k) insert(list[k]);
  }

  // 'note()' - called after v was appended to the list.
  void note(std::int64_t v) {
    if (slots.empty()) {
      if (size() > linear_limit) build();
      return;
    }
    if (2 * size() > slots.size()) {
      std::vector<std::int64_t> old(slots.size() * 2, 0);
      old.swap(slots);
      for (std::int64_t x : old)
        if (x != 0) insert(x);
    }
    insert(v);
  }

  std::size_t hash(std::int64_t v) const {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(v) * 0x9E3779B97F4A7C15ull >> 20) &
           (slots.size() - 1);
  }
  void insert(std::int64_t v) {
    std::size_t i = hash(v);
    while (slots[i] != 0 && slots[i] != v) i = (i + 1) & (slots.size() - 1);
    slots[i] = v;
  }
};

// 'take()' - the number of the reference at at into list, unless it stands
// at skip_at, names no object, the list has no room or taken holds it.
inline void take(std::vector<std::int64_t> &list, taken_set &taken, std::int64_t at, std::int64_t num,
                 std::int64_t skip_at, std::size_t room) {
  if (at != skip_at && num >= 1 && list.size() < room && !taken.contains(num)) {
    list.push_back(num);
    taken.note(num);
  }
}

// 'collect()' - collect_references, with only list[from, size()) taken.
void collect(const unsigned char *t, std::int64_t len, std::vector<std::int64_t> &list, std::size_t from,
             std::size_t room, std::int64_t skip_at, std::vector<reference_site> *sites, std::size_t site_room) {
  taken_set taken{list, from, {}};
  if (taken.size() > taken_set::linear_limit) taken.build();

  for (std::int64_t i = 0;;) {
    const reference_scan r = next_reference(t, len, i);
    if (!r.found) return;
    if (sites && sites->size() < site_room) sites->push_back({r.at, r.next, r.num, r.gen});
    take(list, taken, r.at, r.num, skip_at, room);
    i = r.next;
  }
}

}  // namespace

// 'collect_references()' - the distinct object numbers referenced by the text.
void collect_references(const unsigned char *t, std::int64_t len, std::vector<std::int64_t> &list,
                        std::size_t room, std::int64_t skip_at, std::vector<reference_site> *sites,
                        std::size_t site_room) {
  collect(t, len, list, 0, room, skip_at, sites, site_room);
}

// 'distinct_references()' - collect_references's list, from the sites.
void distinct_references(std::span<const reference_site> sites, std::vector<std::int64_t> &list,
                         std::size_t room, std::int64_t skip_at) {
  taken_set taken{list, 0, {}};
  if (taken.size() > taken_set::linear_limit) taken.build();
  for (const reference_site &r : sites) take(list, taken, r.at, r.num, skip_at, room);
}

// 'append_references()' - the distinct numbers of the text after those of earlier texts.
void append_references(const unsigned char *t, std::int64_t len, std::vector<std::int64_t> &list,
                       std::size_t room, std::vector<reference_site> &sites, std::size_t site_room) {
  const std::size_t from = list.size();
  collect(t, len, list, from, from + room, -1, &sites, sites.size() + site_room);
}

}  // namespace quire
