// Decoding the data of a stream that the cross-reference data and the
// linearization structures keep (ISO 32000-1, 7.3.8 and 7.4): no filter, or
// /FlateDecode with or without a PNG predictor of one byte per pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "xref/pdf_value.h"

namespace quire {

enum class decode_status : std::uint8_t {
  ok,
  unsupported,  // a filter or predictor other than these, or parameters given indirectly
  bad_data,     // the data does not decode: not zlib, broken, or cut short
  too_large,    // the data decodes to more than the cap allows
};

// 'decode_stream()' - the decoded data of the stream with dictionary dict
// and data raw[0, raw_len), into out (replaced), at most cap bytes. The room
// taken grows with what the data really decodes to, never with what the
// dictionary claims. Throws std::bad_alloc when the heap runs out.
decode_status decode_stream(const pdf_dict &dict, const unsigned char *raw, std::int64_t raw_len,
                            std::uint64_t cap, std::vector<unsigned char> &out);

}  // namespace quire
