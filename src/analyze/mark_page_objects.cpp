// The direct walk of page attribution, and the bookkeeping of page marks.
#include <algorithm>
#include <optional>
#include <span>
#include <string_view>

#include "analyze/collect_references.h"
#include "analyze/page_attribution.h"
#include "lex/char_class.h"
#include "lex/scan.h"
#include "lex/white_space.h"

namespace quire {

namespace {

// 'add_page_mark()' - append page p to used_by (it is not there yet).
void add_page_mark(obj_entry &e, std::int32_t p) {
  std::vector<std::int32_t> &u = e.used_by;
  mark_state &m = e.marks;
  if (u.size() > static_cast<std::size_t>(m.direct_count) && u.back() >= p) m.tail_rising = false;
  if (u.capacity() == 0) u.reserve(4);
  u.push_back(p);
}

// 'thumb_reference_at()' - position of the first digit of the value of the
// page's own /Thumb key, or -1. Only that one reference is left out.
std::int64_t thumb_reference_at(const obj_entry &page) {
  const unsigned char *t = page.text_bytes();
  // Few pages have one: most are answered by a search for the name alone.
  const std::string_view text(page.text.get(), static_cast<std::size_t>(page.text_len));
  if (text.find("Thumb") == std::string_view::npos) return -1;
  std::int64_t k = find_name_top(t, page.text_len, 0, page.text_len, "Thumb");
  if (k < 0) return -1;
  const std::int64_t i = skip_pdf_ws(t, page.text_len, k + 6);
  return i < page.text_len && is_digit(t[i]) ? i : -1;
}

}  // namespace

// 'has_page_mark()' - whether the entry's used_by holds page p.
//
// used_by is a prefix of marks from the direct walks followed by the marks of
// the inherited pass; in a run each part rises strictly. The last mark answers
// for the pass going on; the prefix is read with a cursor that moves forward
// as the inherited pass asks for rising pages. Parts that do not rise (calls
// out of page order) are searched in full, so the answer is always exact.
bool has_page_mark(obj_entry &e, std::int32_t p) {
  const std::vector<std::int32_t> &u = e.used_by;
  if (u.empty()) return false;
  if (u.back() == p) return true;
  mark_state &m = e.marks;
  const auto prefix_end = u.begin() + m.direct_count;

  // The prefix of the direct walks.
  if (m.direct_count > 0) {
    if (!m.direct_rising) {
      if (std::find(u.begin(), prefix_end, p) != prefix_end) return true;
    } else if (m.cursor > 0 && u[static_cast<std::size_t>(m.cursor - 1)] >= p) {
      if (std::binary_search(u.begin(), prefix_end, p)) return true;
    } else {
      while (m.cursor < m.direct_count && u[static_cast<std::size_t>(m.cursor)] < p) ++m.cursor;
      if (m.cursor < m.direct_count && u[static_cast<std::size_t>(m.cursor)] == p) return true;
    }
  }

  // The marks after it.
  if (prefix_end == u.end()) return false;
  if (m.tail_rising) return p < u.back() && std::binary_search(prefix_end, u.end(), p);
  return std::find(prefix_end, u.end(), p) != u.end();
}

// 'end_direct_marks()' - the marks made so far become each entry's prefix.
void end_direct_marks(obj_list &table) {
  for (obj_entry &e : table.entries) {
    mark_state &m = e.marks;
    m.direct_count = static_cast<std::int32_t>(e.used_by.size());
    m.direct_rising = m.tail_rising;
    m.tail_rising = true;
    m.cursor = 0;
  }
}

namespace {

// 'walk()' - mark_page_objects, with the references kept in memo when there
// is one.
void walk(obj_list &table, std::int64_t n, std::int32_t p, int depth, reference_memo *memo) {
  if (depth >= max_reference_depth) return;
  obj_entry *e = find_entry(table, n);
  if (!e || !e->text) return;

  // Stop nodes: another page (or this one reached again), page tree nodes
  // (reached through /Parent, for instance) and the catalog.
  if ((e->is_page && depth > 0) || e->is_pages || e->is_catalog) return;

  // One visit per page, except for the page object itself.
  if (has_page_mark(*e, p)) {
    if (depth > 0) return;
  } else {
    add_page_mark(*e, p);
  }

  // Any object below a page has the same references for every page that
  // reaches it: its list is the memo's. The page object itself leaves out
  // its own thumbnail, so its list is made from its kept sites (below).
  const std::size_t room = static_cast<std::size_t>(e->text_len / 4) + 1;
  if (depth > 0 && memo) {
    // The memo's lists move as the walk below reads more texts.
    const std::size_t count = memo_references(*memo, table, *e).size();
    const std::size_t i = entry_index(table, e);
    for (std::size_t k = 0; k < count; ++k) walk(table, kept_references(*memo, i)[k], p, depth + 1, memo);
    return;
  }
  // The page's sites go into the memo (and serve the test for page tree
  // nodes named elsewhere too); its list leaves out the thumbnail.
  std::vector<std::int64_t> refs;
  const std::int64_t skip_at = depth == 0 ? thumb_reference_at(*e) : -1;
  std::optional<std::span<const reference_site>> sites;
  if (memo) {
    memo_references(*memo, table, *e);
    sites = known_sites(*memo, table, *e);
  }
  if (sites)
    distinct_references(*sites, refs, room, skip_at);
  else
    collect_references(e->text_bytes(), e->text_len, refs, room, skip_at);
  for (std::int64_t r : refs) walk(table, r, p, depth + 1, memo);
}

}  // namespace

// 'mark_page_objects()' - mark object n and what it reaches for page p.
void mark_page_objects(obj_list &table, std::int64_t n, std::int32_t p, int depth, reference_memo &memo) {
  walk(table, n, p, depth, memo.known.size() == table.entries.size() ? &memo : nullptr);
}

void mark_page_objects(obj_list &table, std::int64_t n, std::int32_t p, int depth) {
  walk(table, n, p, depth, nullptr);
}

}  // namespace quire
