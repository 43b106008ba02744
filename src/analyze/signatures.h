// Whether a document is signed (ISO 32000-1, 12.8). A signature covers the
// exact bytes of the file, so any rewrite of a signed document invalidates
// every signature in it.
#pragma once

#include "analyze/run_state.h"

namespace quire {

// 'holds_signature()' - whether the document holds a signature: a field of
// type /Sig with a value (its top-level /FT is /Sig and its /V is not null),
// or a catalog with a /Perms entry. Names are compared decoded.
// run: table, catalog_entry (in).
bool holds_signature(const run_state &run);

}  // namespace quire
