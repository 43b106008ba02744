// Pages whose resource dictionaries are separate objects of the same text
// (pdfTeX writes one for every page, most of them alike) are given one
// object of that text between them.
#pragma once

#include "analyze/run_state.h"

namespace quire {

// 'merge_identical_resources()' - for every page whose /Resources names an
// object, the first such object (in page order) with the same text takes
// over the pages of the others: it gets their pages in used_by, and each of
// the others is marked same_as it, with an empty used_by, so that the
// writer leaves it out and writes its references as references to the one
// kept. Only dictionaries that are no stream, no page, no page tree node
// and not the catalog, and that no document-level entry or the outline
// hierarchy reaches, are merged. Runs after the page attribution and the
// catalog reach. Throws std::bad_alloc.
void merge_identical_resources(run_state &run);

}  // namespace quire
