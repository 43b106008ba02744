// The two scans for an encryption marker. Each compares the 8 bytes
// "/Encrypt" at every position of a window; windows may overlap, and since
// only the presence of a hit matters, the bytes already searched in an
// earlier window are not searched again.
#include "analyze/detect_encryption.h"

#include <algorithm>
#include <cstring>

#include "search/keyword_finder.h"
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

// The windows of both scans. Each keeps its own record of the positions it
// has compared already.
struct encryption_scan {
  const unsigned char *input;
  std::int64_t len;
  keyword_finder startxref, stream;
  window_search trailers, xrefs;
};

// 'trailer_window()' - /Encrypt between the "trailer" at t and the next
// "startxref" (or the end of the input).
bool trailer_window(encryption_scan &e, std::int64_t t) {
  std::int64_t x = next_keyword(e.startxref, t);
  std::int64_t end = x >= 0 ? x : e.len;
  return end > t + 7 && e.trailers.hit(t, end - marker_len);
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

// 'xref_window()' - /Encrypt near the "/XRef" at q: within 2048 bytes before
// it, or after it up to the next "stream" keyword within 2048 bytes.
bool xref_window(encryption_scan &e, std::int64_t q) {
  std::int64_t lo = std::max<std::int64_t>(q - 2048, 0);
  std::int64_t hi = std::min<std::int64_t>(q + 2048, e.len);
  std::int64_t s = stream_before(e.stream, e.input, q, hi);
  if (s > 0) hi = s;
  return hi > lo + 7 && e.xrefs.hit(lo, hi - marker_len);
}

}  // namespace

// 'detect_encryption()' - the trailer scan and the cross-reference stream
// scan. Only whether either finds a marker matters, so both take their
// keywords from one reading of the input: each whole-word "trailer" opens a
// trailer window, each "/XRef" a cross-reference stream window.
bool detect_encryption(const unsigned char *input, std::int64_t len) {
  encryption_scan e{input, len, make_keyword_finder(input, len, "startxref"),
                    make_keyword_finder(input, len, "stream"), {input, len}, {input, len}};
  int which = 0;
  for (std::int64_t p = find_either(input, len, 0, len, "trailer", 7, "/XRef", 5, &which); p >= 0;
       p = find_either(input, len, p + 1, len, "trailer", 7, "/XRef", 5, &which)) {
    if (which == 0) {
      const bool word = (p == 0 || !is_word_char(input[p - 1])) && (p + 7 == len || !is_word_char(input[p + 7]));
      if (word && trailer_window(e, p)) return true;
    } else if (xref_window(e, p)) {
      return true;
    }
  }
  return false;
}

}  // namespace quire
