// Renumbering of indirect references.
//
// An indirect reference (ISO 32000-1, 7.3.10) is an object number, a
// generation number and the keyword R, separated by white-space; which bytes
// form one is next_reference's to say (the page attribution reads the same
// ones). The text is walked once, and everything between two references is
// copied in one piece.
#include "write/rewrite_references.h"

#include <charconv>
#include <cstring>

#include "lex/reference.h"

namespace quire {

namespace {

// 'append_reference()' - the n bytes at text, then the reference "a g R"
// renumbered ("map[a] 0 R") or, without a new number, as "null".
void append_reference(byte_buf &out, const unsigned char *text, std::int64_t n, std::int64_t a,
                      std::int64_t g, const std::int32_t *map, std::int64_t max_old) {
  // Two numbers of at most 19 digits, two blanks and R.
  constexpr std::uint64_t most = 2 * 19 + 3;
  if (!out.data) buf_init(out);
  const std::uint64_t need = out.len + static_cast<std::uint64_t>(n) + most + 1;
  if (need > out.cap) buf_grow(out, need);
  char *p = reinterpret_cast<char *>(out.data.get()) + out.len;
  if (n > 0) {
    std::memcpy(p, text, static_cast<std::size_t>(n));
    p += n;
  }
  if (a >= 1 && a <= max_old && map[a] >= 1) {
    p = std::to_chars(p, p + 19, map[a]).ptr;
    std::memcpy(p, " 0 R", 4);
    p += 4;
  } else {
    // The output holds no object of that number: the reference means null
    // (ISO 32000-1, 7.3.10), and written as it stood it would name whatever
    // object now carries the number.
    (void)g;
    std::memcpy(p, "null", 4);
    p += 4;
  }
  *p = 0;
  out.len = static_cast<std::uint64_t>(p - reinterpret_cast<char *>(out.data.get()));
}

}  // namespace

void append_decimal(byte_buf &out, std::int64_t v) {
  char digits[24];
  auto r = std::to_chars(digits, digits + sizeof digits, v);
  buf_bytes(out, digits, static_cast<std::uint64_t>(r.ptr - digits));
}

std::uint64_t decimal_length(std::int64_t v) {
  std::uint64_t n = 1;
  while (v >= 10) {
    v /= 10;
    ++n;
  }
  return n;
}

// The text is copied in the pieces between the references it holds: copied
// is where the next piece starts, and a piece goes out when a reference is
// found or the text ends.
void rewrite_references_into(byte_buf &out, const unsigned char *t, std::int64_t len,
                             const std::int32_t *map, std::int64_t max_old) {
  if (len <= 0 || !t) return;
  std::int64_t copied = 0;
  for (;;) {
    const reference_scan r = next_reference(t, len, copied);
    if (!r.found) break;
    append_reference(out, t + copied, r.at - copied, r.num, r.gen, map, max_old);
    copied = r.next;
  }
  buf_bytes(out, t + copied, static_cast<std::uint64_t>(len - copied));
}

void rewrite_references_into(byte_buf &out, const unsigned char *t, std::int64_t len,
                             const reference_site *sites, std::size_t count, const std::int32_t *map,
                             std::int64_t max_old, std::int64_t from) {
  if (len <= from || !t) return;
  std::int64_t copied = from;
  for (std::size_t k = 0; k < count; ++k) {
    const reference_site &r = sites[k];
    append_reference(out, t + copied, r.at - copied, r.num, r.gen, map, max_old);
    copied = r.next;
  }
  buf_bytes(out, t + copied, static_cast<std::uint64_t>(len - copied));
}

byte_buf rewrite_references(const unsigned char *text, std::int64_t len, const std::int32_t *map,
                            std::int64_t max_old) {
  byte_buf out;
  buf_init_exact(out, len > 0 ? static_cast<std::uint64_t>(len) : 0);
  rewrite_references_into(out, text, len, map, max_old);
  return out;
}

}  // namespace quire
