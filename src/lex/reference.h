// The indirect reference "N G R" (ISO 32000-1, 7.3.10), as the scanners of
// object text recognise it.
//
// This one reading decides both what page attribution follows and what
// renumbering rewrites, so the two cannot disagree about what is a
// reference: both walk a text with next_reference.
//
// It is lenient where producers are: any PDF white-space (none at all
// included) may separate the parts, the generation may be any value, and R
// only has to stand as a word, not followed by a letter or digit (so
// "12 0 RG", the colour operator after two numbers, is no reference, while
// "12 0 R/Next" and "12 0 R>>" are). Both numbers are unsigned digit runs;
// one whose value leaves 64 bits makes a reference to no object (num -1),
// which attribution does not follow and renumbering writes as null.
//
// The functions are always inlined: they are the inner loop of both walks,
// and left to the compiler they became calls that cost the attribution's
// walk a sixth more instructions.
#pragma once

#include <cstdint>
#include <cstring>

#include "lex/byte_skip.h"
#include "lex/char_class.h"
#include "lex/digits.h"
#include "lex/string_end.h"
#include "lex/white_space.h"

namespace quire {

struct reference_scan {
  bool found = false;
  std::int64_t at = 0;    // the first digit of the object number
  std::int64_t num = 0;   // object number, when found
  std::int64_t gen = 0;   // generation number, when found
  std::int64_t next = 0;  // found: just past the R; otherwise just past the
                          // digits of the first number, where a later number
                          // of the same run may begin a reference ("5 6 0 R")
};

// Where a walk with next_reference found a reference: "N G R" stands at
// [at, next).
struct reference_site {
  std::int64_t at = 0;
  std::int64_t next = 0;
  std::int64_t num = 0;
  std::int64_t gen = 0;
};

// 'found_reference()' - the reference "N G R" whose number has its digits at
// [at, num_end), its generation at [g, gen_end) and its R at k. Numbers past
// 64 bits name no object that can exist; the text is still a reference, and
// one to nothing: num -1.
[[gnu::always_inline]] inline reference_scan found_reference(const unsigned char *t, std::int64_t at,
                                                             std::int64_t num_end, std::int64_t g,
                                                             std::int64_t gen_end, std::int64_t k) {
  reference_scan r;
  r.found = true;
  r.at = at;
  r.next = k + 1;
  r.num = digits_value(t, at, num_end);
  r.gen = digits_value(t, g, gen_end);
  if (r.num < 0 || r.gen < 0) {
    r.num = -1;
    r.gen = 0;
  }
  return r;
}

// 'read_reference()' - whether a reference begins at i, which holds a digit.
// The byte before i is not looked at: the digits that end a name such as
// /F12 are read like any others.
[[gnu::always_inline]] inline reference_scan read_reference(const unsigned char *t,
                                                            std::int64_t len, std::int64_t i) {
  reference_scan r;
  r.at = i;
  const std::int64_t num_end = digits_end(t, len, i);
  r.next = num_end;
  const std::int64_t g = skip_pdf_ws(t, len, num_end);
  if (g >= len || !is_digit(t[g])) return r;
  const std::int64_t gen_end = digits_end(t, len, g);
  const std::int64_t k = skip_pdf_ws(t, len, gen_end);
  if (k >= len || t[k] != 'R' || (k + 1 < len && is_word_char(t[k + 1]))) return r;
  return found_reference(t, i, num_end, g, gen_end, k);
}

// 'hidden_end()' - where the comment, literal string, hex string or "<<"
// that opens at i (t[i] is '%', '(' or '<') ends; -1 for a literal string
// that is not closed. A comment ends at its line end; a hex string at its
// ">", or, broken, at the first byte that cannot stand in one (see
// hex_string_read_end).
[[gnu::always_inline]] inline std::int64_t hidden_end(const unsigned char *t, std::int64_t len, std::int64_t i) {
  if (t[i] == '%') return comment_end(t, len, i);
  if (t[i] == '(') return literal_string_end(t, len, i);
  if (i + 1 < len && t[i + 1] == '<') return i + 2;  // "<<" opens a dictionary
  return hex_string_read_end(t, len, i);
}

// 'skip_hidden()' - where a walk from i that steps over every comment,
// literal string and hex string gets to at or past to (to itself when none
// begins before it), or len when a literal string that begins before to is
// not closed: it hides whatever follows. i must lie outside them.
[[gnu::always_inline]] inline std::int64_t skip_hidden(const unsigned char *t, std::int64_t len,
                                                       std::int64_t i, std::int64_t to) {
  while (i < to) {
    i = skip_to_stop<stop_class::hiding>(t, i, to);
    if (i >= to) return to;
    i = hidden_end(t, len, i);
    if (i < 0) return len;
  }
  return i;
}

// 'next_reference()' - the first reference that begins at or after i
// outside every comment, literal string and hex string (i outside them
// too); found is false when the text holds no more. A digit run that begins
// none is passed over up to its end, where the next number may begin one.
//
// The walk goes from R to R, since every reference ends with one; after the
// last R nothing is read. Only digits and white-space stand between the
// first digit of a reference and its R, so when the next R is far, the
// numbers before the run of them that ends at it begin none: up to that
// run only comments and strings are stepped over. Each number is read once:
// one that begins no reference is read as the generation of the one before
// it ("0 0 612 792 5 0 R"), and then taken as the object number in turn.
[[gnu::always_inline]] inline reference_scan next_reference(const unsigned char *t,
                                                            std::int64_t len, std::int64_t i) {
  constexpr std::int64_t far = 32;  // below it, finding the run costs more than reading the numbers
  reference_scan none;
  none.at = none.next = len;
  while (i < len) {
    const void *hit = std::memchr(t + i, 'R', static_cast<std::size_t>(len - i));
    if (!hit) return none;
    const std::int64_t r_at = static_cast<const unsigned char *>(hit) - t;
    if (r_at - i > far) {
      std::int64_t run = r_at;
      while (run > i && (is_digit(t[run - 1]) || is_pdf_ws(t[run - 1]))) --run;
      i = skip_hidden(t, len, i, run);
    }

    // Up to the R, as the syntax stands.
    while (i < r_at) {
      i = skip_to_stop<stop_class::syntax>(t, i, r_at);
      if (i >= r_at) break;
      const unsigned char c = t[i];
      if (is_digit(c)) {
        std::int64_t at = i;
        std::int64_t num_end = digits_end(t, len, at);
        for (;;) {
          const std::int64_t g = skip_pdf_ws(t, len, num_end);
          if (g >= len || !is_digit(t[g])) {
            i = g;  // only white-space, which stops no skip, before it
            break;
          }
          const std::int64_t gen_end = digits_end(t, len, g);
          const std::int64_t k = skip_pdf_ws(t, len, gen_end);
          if (k < len && t[k] == 'R' && !(k + 1 < len && is_word_char(t[k + 1])))
            return found_reference(t, at, num_end, g, gen_end, k);
          at = g;
          num_end = gen_end;
        }
      } else {
        i = hidden_end(t, len, i);
        if (i < 0) return none;
      }
    }
    // The R begins nothing; a comment or string that hid it ended past it.
    if (i <= r_at) i = r_at + 1;
  }
  return none;
}

}  // namespace quire
