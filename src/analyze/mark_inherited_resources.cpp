// The inherited pass of page attribution. The direct walks never climb the
// page tree, so resources that a page inherits from an ancestor (ISO 32000-1,
// 7.7.3.4) are found here and marked for the page.
#include "analyze/page_attribution.h"
#include "analyze/resources_text.h"
#include "lex/scan.h"

namespace quire {

// 'mark_inherited_resources()' - mark inherited resources for pages without their own.
void mark_inherited_resources(obj_list &table, const std::vector<std::int64_t> &page_list,
                              std::int32_t page_count, reference_memo &refs) {
  end_direct_marks(table);
  resources_memo memo = make_resources_memo(table);

  for (std::int32_t i = 0; i < page_count; ++i) {
    const obj_entry *e = find_entry(table, page_list[static_cast<std::size_t>(i)]);
    if (!e || !e->text) continue;

    // A /Resources key anywhere in the page's text: the direct walk has
    // reached what it names, even when its value cannot be resolved.
    if (find_name(e->text_bytes(), e->text_len, 0, e->text_len, "Resources") >= 0) continue;

    // Depth 1: a page met on the way stops the walk, as does a mark this
    // page has made already.
    for (std::int64_t r : inherited_resources_refs(table, e, memo)) mark_page_objects(table, r, i, 1, refs);
  }
}

// 'attribute_pages()' - the direct walks in page order, then the inherited pass.
void attribute_pages(obj_list &table, const std::vector<std::int64_t> &page_list,
                     std::int32_t page_count, reference_memo &refs) {
  for (std::int32_t i = 0; i < page_count; ++i)
    mark_page_objects(table, page_list[static_cast<std::size_t>(i)], i, 0, refs);
  mark_inherited_resources(table, page_list, page_count, refs);
}

}  // namespace quire
