// The two scans for an encryption marker. Each compares the 8 bytes
// "/Encrypt" at every position of a window; windows may overlap, and since
// only the presence of a hit matters, the bytes already searched in an
// earlier window are not searched again.
#include "analyze/detect_encryption.h"

#include <algorithm>
#include <cstring>

#include "analyze/keyword_finder.h"
#include "lex/char_class.h"

namespace quire {

namespace {

constexpr char marker[] = "/Encrypt";
constexpr std::int64_t marker_len = 8;

// Windows whose starts never fall: the part of each below `done` was
// searched as part of an earlier window that began no later.
struct window_search {
  const unsigned char *input;
  std::int64_t len;
  std::int64_t done = 0;  // positions below this were compared already

  // 'hit()' - whether "/Encrypt" stands at a position q with lo <= q <= last.
  bool hit(std::int64_t lo, std::int64_t last) {
    std::int64_t from = std::max(lo, done);
    if (last >= from && find_bytes(input, len, from, last, marker, marker_len) >= 0) return true;
    done = std::max(done, last + 1);
    return false;
  }
};

// 'trailer_scan()' - /Encrypt between each "trailer" and the next "startxref".
bool trailer_scan(const unsigned char *input, std::int64_t len) {
  keyword_finder trailer = make_keyword_finder(input, len, "trailer");
  keyword_finder startxref = make_keyword_finder(input, len, "startxref");
  window_search w{input, len};
  for (std::int64_t p = 0;;) {
    std::int64_t t = next_keyword(trailer, p);
    if (t < 0) return false;
    std::int64_t x = next_keyword(startxref, t);
    std::int64_t end = x >= 0 ? x : len;
    if (end > t + 7 && w.hit(t, end - marker_len)) return true;
    p = t + 7;
  }
}

// 'stream_before()' - find_kw(input, hi, q, "stream"): the first whole-word
// "stream" at or after q that ends at or before hi. The remembering finder
// judges the byte after the keyword against the whole input; a keyword that
// ends exactly at hi needs no look at that byte, so it is tried apart.
std::int64_t stream_before(keyword_finder &stream, const unsigned char *input, std::int64_t q,
                           std::int64_t hi) {
  std::int64_t s = next_keyword(stream, q);
  if (s >= 0 && s + 6 <= hi) return s;
  std::int64_t c = hi - 6;
  if (c >= q && std::memcmp(input + c, "stream", 6) == 0 && (c == 0 || !is_word_char(input[c - 1])))
    return c;
  return -1;
}

// 'xref_stream_scan()' - /Encrypt near each "/XRef": within 2048 bytes before
// it, or after it up to the next "stream" keyword within 2048 bytes.
bool xref_stream_scan(const unsigned char *input, std::int64_t len) {
  if (len < 5) return false;
  keyword_finder stream = make_keyword_finder(input, len, "stream");
  window_search w{input, len};
  for (std::int64_t q = find_bytes(input, len, 0, len - 5, "/XRef", 5); q >= 0;
       q = find_bytes(input, len, q + 1, len - 5, "/XRef", 5)) {
    std::int64_t lo = std::max<std::int64_t>(q - 2048, 0);
    std::int64_t hi = std::min<std::int64_t>(q + 2048, len);
    std::int64_t s = stream_before(stream, input, q, hi);
    if (s > 0) hi = s;
    if (hi > lo + 7 && w.hit(lo, hi - marker_len)) return true;
  }
  return false;
}

}  // namespace

// 'detect_encryption()' - the trailer scan, then the cross-reference stream scan.
bool detect_encryption(const unsigned char *input, std::int64_t len) {
  return trailer_scan(input, len) || xref_stream_scan(input, len);
}

}  // namespace quire
