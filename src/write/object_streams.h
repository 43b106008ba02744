// The object streams of the output (ISO 32000-1, 7.5.7): the texts of the
// objects an object stream holds, packed after an index of their numbers and
// offsets, and compressed with /FlateDecode.
#pragma once

#include "write/output_plan.h"

namespace quire {

// 'build_object_streams()' - the text of every object_stream entry of the
// plan from the texts of the entries it holds (which must be built), those
// texts then released. Object streams are compressed on several threads
// when there is much to compress. Throws std::bad_alloc when the heap runs
// out.
void build_object_streams(output_plan &plan);

// 'object_body()' - what an object stream holds of an object's plain text
// "N 0 obj\n...endobj\n": the part between the header line and "endobj",
// without the white space that ends it (which a reader trims as well).
std::string_view object_body(const out_rec &rec, std::int32_t num);

}  // namespace quire
