// A forward search whose places are kept for the questions that follow.
#include "search/hit_list.h"

#include <algorithm>

#include "search/keyword_finder.h"

namespace quire {

hit_list make_hit_list(const unsigned char *data, std::int64_t n, const char *needle,
                       std::int64_t len, std::size_t cap) {
  hit_list h;
  h.data = data;
  h.n = n;
  h.needle = needle;
  h.len = len;
  h.cap = cap;
  return h;
}

void pair_hit_lists(hit_list &a, hit_list &b) {
  if (a.data != b.data || a.n != b.n) return;
  a.partner = &b;
  b.partner = &a;
}

namespace {

// 'pairable()' - the partner that may gather its places while h searches on
// from h.searched: one that answers from its list and has searched up to
// there at least, so that no place of its needle is left out between.
hit_list *pairable(const hit_list &h) {
  hit_list *g = h.partner;
  if (!g || g->direct || g->searched < h.searched) return nullptr;
  return g;
}

// 'search_pair()' - the first place of h's needle at or after h.searched, or
// -1, as find_bytes gives it, read in one pass with the places of g's needle
// met on the way, which g keeps (up to its cap); g's searched range grows by
// as far as the pass has read for it.
std::int64_t search_pair(hit_list &h, hit_list &g) {
  const std::int64_t last_h = h.n - h.len, last_g = g.n - g.len;
  std::int64_t pos = h.searched;
  for (;;) {
    if (g.hits.size() - g.head >= g.cap) {
      // g holds all it may: h searches on alone.
      g.searched = std::max(g.searched, pos);
      return find_bytes(h.data, h.n, pos, last_h, h.needle, h.len);
    }
    int which = 0;
    const std::int64_t p = find_either(h.data, h.n, pos, std::max(last_h, last_g), h.needle, h.len, g.needle,
                                       g.len, &which);
    if (p < 0) {
      g.searched = std::max(g.searched, last_g + 1);
      return -1;
    }
    if (which == 0) {
      // g's needle was not tried at p itself.
      g.searched = std::max(g.searched, p);
      return p;
    }
    if (p >= g.searched) {
      g.hits.push_back(p);
      g.searched = p + 1;
    }
    pos = p + 1;
  }
}

// 'forget_all()' - keep nothing; the covered range starts afresh at pos.
void forget_all(hit_list &h, std::int64_t pos) {
  h.hits.clear();
  h.head = 0;
  h.base = h.searched = pos;
}

}  // namespace

std::int64_t hit_at_or_after(hit_list &h, std::int64_t start) {
  if (start < 0) start = 0;
  const std::int64_t last = h.n - h.len;  // last place where the needle fits
  if (h.direct || start < h.base) return find_bytes(h.data, h.n, start, last, h.needle, h.len);

  // A place already found.
  if (start < h.searched) {
    auto it = std::lower_bound(h.hits.begin() + static_cast<std::ptrdiff_t>(h.head), h.hits.end(), start);
    if (it != h.hits.end()) return *it;
  }

  // Search on from where the list ends, keeping every place met (also those
  // below start: other questions may still start there).
  for (;;) {
    if (h.searched > last) return -1;
    hit_list *g = pairable(h);
    std::int64_t p = g ? search_pair(h, *g) : find_bytes(h.data, h.n, h.searched, last, h.needle, h.len);
    if (p < 0) {
      h.searched = last + 1;
      return -1;
    }
    h.searched = p + 1;
    if (h.hits.size() - h.head >= h.cap) {
      // Too many places at once: answer this and every later question from
      // the input.
      h.direct = true;
      std::vector<std::int64_t>().swap(h.hits);
      h.head = 0;
      return find_bytes(h.data, h.n, start, last, h.needle, h.len);
    }
    h.hits.push_back(p);
    if (p >= start) return p;
  }
}

void drop_hits_before(hit_list &h, std::int64_t pos) {
  if (h.direct || pos <= h.base) return;
  if (pos >= h.searched) {
    forget_all(h, pos);
    return;
  }
  while (h.head < h.hits.size() && h.hits[h.head] < pos) ++h.head;
  h.base = pos;
  // Compact once most of the vector lies before head.
  if (h.head >= 1024 && h.head * 2 >= h.hits.size()) {
    h.hits.erase(h.hits.begin(), h.hits.begin() + static_cast<std::ptrdiff_t>(h.head));
    h.head = 0;
  }
}

}  // namespace quire
