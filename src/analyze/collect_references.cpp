// The reference scanner of the page attribution: a flat loop over the text
// that steps over comments, literal strings and hex strings whole and reads
// "N G R" triples, where N and G are unsigned integers and R stands alone.
#include "analyze/collect_references.h"

#include <cstring>

#include "lex/byte_skip.h"
#include "lex/char_class.h"

namespace quire {

namespace {

// The numbers already in the list. A short list is searched; a long one gets
// an open-addressing set, so that a text with many references (a long /Annots
// array) is still read in linear time.
struct taken_set {
  static constexpr std::size_t linear_limit = 16;
  const std::vector<std::int64_t> &list;
  std::vector<std::int64_t> slots;  // 0 marks a free slot; numbers are at least 1

  bool contains(std::int64_t v) const {
    if (slots.empty()) {
      for (std::int64_t x : list)
        if (x == v) return true;
      return false;
    }
    for (std::size_t i = hash(v);; i = (i + 1) & (slots.size() - 1)) {
      if (slots[i] == v) return true;
      if (slots[i] == 0) return false;
    }
  }

  // 'build()' - the set of the whole list, once it has grown long.
  void build() {
    std::size_t size = 64;
    while (size < 4 * list.size()) size *= 2;
    slots.assign(size, 0);
    for (std::int64_t x : list) insert(x);
  }

  // 'note()' - called after v was appended to the list.
  void note(std::int64_t v) {
    if (slots.empty()) {
      if (list.size() > linear_limit) build();
      return;
    }
    if (2 * list.size() > slots.size()) {
      std::vector<std::int64_t> old(slots.size() * 2, 0);
      old.swap(slots);
      for (std::int64_t x : old)
        if (x != 0) insert(x);
    }
    insert(v);
  }

  std::size_t hash(std::int64_t v) const {
    return static_cast<std::size_t>(static_cast<std::uint64_t>(v) * 0x9E3779B97F4A7C15ull >> 20) &
           (slots.size() - 1);
  }
  void insert(std::int64_t v) {
    std::size_t i = hash(v);
    while (slots[i] != 0 && slots[i] != v) i = (i + 1) & (slots.size() - 1);
    slots[i] = v;
  }
};

// 'digits_end()' - first position at or after i that is not a digit.
std::int64_t digits_end(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len && is_digit(t[i])) ++i;
  return i;
}

// 'digits_value()' - value of the digits [from, to), or -1 beyond the range
// of signed 64-bit integers.
std::int64_t digits_value(const unsigned char *t, std::int64_t from, std::int64_t to) {
  std::int64_t v = 0;
  for (std::int64_t i = from; i < to; ++i) {
    int d = t[i] - '0';
    if (v > (INT64_MAX - d) / 10) return -1;
    v = v * 10 + d;
  }
  return v;
}

std::int64_t skip_ws(const unsigned char *t, std::int64_t len, std::int64_t i) {
  while (i < len && is_pdf_ws(t[i])) ++i;
  return i;
}

// The pass stops at the bytes of stop_class::syntax, which begin a comment,
// a string, a hex string (or "<<") or a number; everything else, ">"
// included, is stepped over.

}  // namespace

// 'collect_references()' - the distinct object numbers referenced by the text.
void collect_references(const unsigned char *t, std::int64_t len, std::vector<std::int64_t> &list,
                        std::size_t room, std::int64_t skip_at) {
  taken_set taken{list, {}};
  if (list.size() > taken_set::linear_limit) taken.build();

  std::int64_t i = 0;
  while (i < len) {
    i = skip_to_stop<stop_class::syntax>(t, i, len);
    if (i >= len) return;
    const unsigned char c = t[i];

    // Comment: up to the next CR or LF, which is then read as usual.
    if (c == '%') {
      while (i < len && t[i] != '\r' && t[i] != '\n') ++i;
      if (i >= len) return;
      continue;
    }

    // Literal string: balanced parentheses, a backslash escapes one byte.
    if (c == '(') {
      if (i + 1 >= len) return;
      int level = 1;
      std::int64_t j = i + 1;
      for (;;) {
        if (t[j] == '\\') {
          j += 2;
        } else {
          if (t[j] == '(') ++level;
          if (t[j] == ')') --level;
          ++j;
        }
        if (j >= len) return;
        if (level <= 0) break;
      }
      i = j;
      continue;
    }

    // "<<" opens a dictionary; a lone "<" a hex string, skipped to its ">".
    if (c == '<') {
      if (i + 1 >= len) return;
      if (t[i + 1] == '<') {
        i += 2;
        continue;
      }
      const void *close = std::memchr(t + i + 1, '>', static_cast<std::size_t>(len - i - 1));
      if (!close) return;
      i = static_cast<const unsigned char *>(close) - t + 1;
      continue;
    }

    // A digit may begin "N G R".
    if (is_digit(c)) {
      const std::int64_t c1 = digits_end(t, len, i);
      std::int64_t j = skip_ws(t, len, c1);
      if (j < len && is_digit(t[j])) {
        const std::int64_t c2 = digits_end(t, len, j);  // the generation, any value
        j = skip_ws(t, len, c2);
        if (j < len && t[j] == 'R' && (j + 1 >= len || !is_word_char(t[j + 1]))) {
          const std::int64_t a = digits_value(t, i, c1);
          if (i != skip_at && a >= 1 && list.size() < room && !taken.contains(a)) {
            list.push_back(a);
            taken.note(a);
          }
          i = j + 1;
          continue;
        }
      }
      i = c1;  // a later number of the run may begin a reference ("5 6 0 R")
      continue;
    }
    ++i;
  }
}

}  // namespace quire
