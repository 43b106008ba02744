// The header of an indirect object, "NUM GEN obj", read backwards from the
// keyword (ISO 32000-1, 7.3.10).
#include <cstdint>

#include "lex/char_class.h"
#include "lex/digits.h"
#include "lex/scan.h"

namespace quire {

// 'parse_obj_head()' - read "NUM GEN" backwards from the "obj" at pos.
//
// The shape, read forwards, is: object number (digits), at least one standard
// white-space byte, generation (digits), any standard white-space, "obj".
// Object headers use standard white-space (VT counts, NUL does not). The
// byte before the object number is not examined.
std::int64_t parse_obj_head(const unsigned char *data, std::int64_t pos, std::int64_t *num,
                            std::int64_t *gen) {
  if (pos <= 1) return -1;

  // White-space between the generation and the keyword; index 0 is not examined.
  std::int64_t k = pos - 1;
  while (is_std_ws(data[k])) {
    if (--k == 0) return -1;
  }

  // The generation: digits ending at k, which may not begin at index 0.
  if (!is_digit(data[k])) return -1;
  std::int64_t g = k;
  while (is_digit(data[g - 1])) {
    if (--g == 0) return -1;
  }

  // At least one white-space byte before the generation.
  std::int64_t s = g - 1;
  if (s == 0) return -1;
  if (!is_std_ws(data[s])) return -1;
  while (is_std_ws(data[s])) {
    if (--s == 0) {
      // Only index 0 is left: a one-digit object number or nothing.
      if (!is_digit(data[0])) return -1;
      std::int64_t gv = digits_value(data, g, k + 1);
      if (gv < 0) return -1;
      *num = data[0] - '0';
      *gen = gv;
      return 0;
    }
  }

  // The object number: digits ending at s.
  if (!is_digit(data[s])) return -1;
  std::int64_t m = s;
  while (m > 0 && is_digit(data[m - 1])) --m;

  std::int64_t nv = digits_value(data, m, s + 1);
  std::int64_t gv = digits_value(data, g, k + 1);
  if (nv < 0 || gv < 0) return -1;
  *num = nv;
  *gen = gv;
  return m;
}

}  // namespace quire
