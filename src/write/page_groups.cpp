// Grouping of the objects for the linearized layout.
//
// Annex F of ISO 32000-1 wants the catalog and the document-level objects
// first, then the hint stream, the first page's objects in one contiguous run,
// each later page's own objects together, the objects that several later
// pages need in a shared block after them, and the other objects last. The
// classes found here are turned into that order, and numbered, by the output
// plan (output_plan.h).
//
// The classes, tried in this order for each object (table order); they are
// the ones a strict checker (qpdf --check-linearization) recomputes:
// - outline hierarchy: reached from /Outlines, whatever else reaches it (a
//   page, a document-level entry); with /PageMode /UseOutlines it is counted
//   as the first page's and stands right after the first page's page object,
//   otherwise it stands right after the page tree root, at the start of the
//   other objects; the /Outlines dictionary comes first, then the objects in
//   the order the walk first reaches them;
// - document-level: reached from the catalog's /ViewerPreferences, /PageMode,
//   /Threads, /OpenAction or /AcroForm, whichever pages reach it too;
// - the first page's: the first page reaches it;
// - shared: two or more later pages reach it;
// - a later page's own: that page alone reaches it, and no other catalog
//   entry (/Names, /StructTreeRoot, ...) does;
// - other: everything else, among it what one later page and another
//   catalog entry both reach.
// An /Outlines value that is a dictionary written into the catalog instead of
// a reference (ISO 32000-1 wants a reference there) has no object to lead the
// group: the group then starts with the first item, and a strict checker,
// which counts that dictionary as one more object, finds the count short.
#include "write/page_groups.h"

#include <algorithm>
#include <new>

#include "core/error.h"

namespace quire {

namespace {

const char *path_text(const char *p) { return p ? p : ""; }

// 'group_objects()' - the work of build_page_groups once the document is
// known to have a catalog and a page tree root and its numbers are in range.
void group_objects(const run_state &run, page_classes &out, std::int64_t max) {
  const std::int32_t page_count =
      std::min<std::int32_t>(run.page_count, static_cast<std::int32_t>(run.page_list.size()));
  const std::size_t n_entries = run.table.entries.size();
  out.max_old = max;

  // Which object numbers are pages: a mark per possible number, so that the
  // test below costs the same however many pages there are.
  std::vector<std::uint8_t> is_listed_page(static_cast<std::size_t>(max) + 1, 0);
  for (std::int32_t i = 0; i < page_count; ++i) {
    std::int64_t p = run.page_list[static_cast<std::size_t>(i)];
    if (p >= 1 && p <= max) is_listed_page[static_cast<std::size_t>(p)] = 1;
  }

  // Every page heads its own group, which has room for the few objects a
  // page's group mostly holds (its contents, resources, annotations).
  constexpr std::size_t group_room = 4;
  out.page_groups.assign(static_cast<std::size_t>(page_count), page_group{});
  for (std::int32_t i = 0; i < page_count; ++i) {
    page_group &g = out.page_groups[static_cast<std::size_t>(i)];
    g.vals.reserve(group_room);
    pg_push(g, run.page_list[static_cast<std::size_t>(i)]);
  }

  out.shared_list.reserve(n_entries + 1);
  out.other_list.reserve(n_entries + 1);
  out.other_list.push_back(run.pages_root->num);

  // What the catalog's entries reach.
  const catalog_reach &reach = run.reach;
  out.outlines_first_page = reach.outlines_first_page;

  // Sort the objects into their classes, in table order. The outline
  // hierarchy is gathered apart and ordered afterwards.
  const std::int64_t catalog_num = run.catalog_entry->num;
  const std::int64_t root_num = run.pages_root->num;
  std::vector<std::uint8_t> in_outlines(static_cast<std::size_t>(max) + 1, 0);
  for (std::size_t i = 0; i < n_entries; ++i) {
    const obj_entry &e = run.table.entries[i];
    const std::int64_t n = e.num;
    if (n == catalog_num || n == root_num) continue;
    if (n >= 1 && n <= max && is_listed_page[static_cast<std::size_t>(n)]) continue;
    // What an earlier linearization left is not written again.
    if (e.old_linearization) continue;
    // Nor an object that another of the same text stands for.
    if (e.same_as) continue;

    const std::uint8_t role = reach.role[i];
    const std::vector<std::int32_t> &P = e.used_by;
    if (role & reach_outlines) {
      // Outline hierarchy, whichever pages reach it too.
      in_outlines[static_cast<std::size_t>(n)] = 1;
    } else if (role & reach_document) {
      out.doc_list.push_back(n);
    } else if (std::find(P.begin(), P.end(), 0) != P.end()) {
      // The first page needs it: whatever later pages use it too, it comes
      // with the first page.
      pg_push(out.page_groups[0], n);
    } else if (P.size() >= 2) {
      out.shared_list.push_back(n);
    } else if (P.size() == 1 && P[0] > 0 && P[0] < page_count && !(role & reach_other)) {
      pg_push(out.page_groups[static_cast<std::size_t>(P[0])], n);
    } else {
      // Used by no page, or by one later page and another catalog entry.
      out.other_list.push_back(n);
    }
  }

  // The outline hierarchy stands together, in the order the walk from
  // /Outlines first reached its objects.
  for (std::int64_t n : reach.outline_order)
    if (n >= 1 && n <= max && in_outlines[static_cast<std::size_t>(n)]) out.outline_list.push_back(n);
}

}  // namespace

bool build_page_groups(const run_state &run, page_classes &out) {
  out = page_classes{};

  // A linearized file names its catalog in both trailers and the page tree
  // root in the catalog; without them there is nothing sound to write.
  if (!run.catalog_entry) {
    set_error(error_kind::no_catalog, path_text(run.input_path));
    return false;
  }
  // A root that is itself a page, or the catalog, would be written twice and
  // leave /Pages naming no page tree.
  const std::int32_t page_count =
      std::min<std::int32_t>(run.page_count, static_cast<std::int32_t>(run.page_list.size()));
  const auto pages_end = run.page_list.begin() + std::max(page_count, 0);
  if (!run.pages_root || run.pages_root == run.catalog_entry || run.pages_root->is_page ||
      page_count < 1 || std::find(run.page_list.begin(), pages_end, run.pages_root->num) != pages_end) {
    set_error(error_kind::no_page_tree_root, path_text(run.input_path));
    return false;
  }

  // Range check: the tables below have one slot per possible old number, and
  // numbers above 2^23 - 1 are refused.
  std::int64_t max = 0;
  for (const obj_entry &e : run.table.entries) max = std::max(max, e.num);
  if (max > max_object_num) {
    set_error(error_kind::object_numbers_out_of_range, static_cast<long>(max), path_text(run.input_path));
    return false;
  }

  try {
    group_objects(run, out, max);
  } catch (const std::bad_alloc &) {
    out = page_classes{};
    set_error(error_kind::object_numbers_out_of_range, static_cast<long>(max), path_text(run.input_path));
    return false;
  }
  return true;
}

}  // namespace quire
