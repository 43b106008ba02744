// Whether a document is signed (ISO 32000-1, 12.8). A signature covers the
// exact bytes of the file, so any rewrite of a signed document invalidates
// every signature in it.
#pragma once

#include "analyze/run_state.h"

namespace quire {

// 'holds_signature()' - whether the document holds a signature: a catalog
// with a /Perms entry, or, in a document whose catalog has an interactive
// form (/AcroForm), a field of type /Sig with a value (an object whose
// top-level /FT is /Sig and whose /V is not null). Names are compared
// decoded.
// run: table, catalog_entry (in).
bool holds_signature(const run_state &run);

}  // namespace quire
