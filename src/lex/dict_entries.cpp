// Splitting a dictionary into entries.
//
// The grammar is that of ISO 32000-1, 7.3: a dictionary is "<<", pairs of a
// name and a value, and ">>"; white-space and comments may stand between any
// two tokens. Regular characters are all bytes but white-space and the
// delimiters ( ) < > [ ] { } / %.
#include "lex/dict_entries.h"

#include <cstdint>
#include <cstring>

#include "lex/char_class.h"
#include "lex/digits.h"
#include "lex/name_token.h"
#include "lex/string_end.h"
#include "lex/white_space.h"

namespace quire {

namespace {

constexpr int max_nesting = 100;

// 'is_integer_token()' - [pos, end) is an unsigned run of digits.
bool is_integer_token(const unsigned char *t, std::int64_t len, std::int64_t pos,
                      std::int64_t end) {
  return pos < end && digits_end(t, len, pos) == end;
}

// 'is_number_token()' - [pos, end) is a PDF number: an optional sign, digits
// with at most one ".", and at least one digit.
bool is_number_token(const unsigned char *t, std::int64_t pos, std::int64_t end) {
  std::int64_t i = pos;
  if (i < end && (t[i] == '+' || t[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < end; ++i) {
    if (is_digit(t[i])) {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

bool word_is(const unsigned char *t, std::int64_t pos, std::int64_t end, const char *w) {
  std::size_t n = std::strlen(w);
  return static_cast<std::size_t>(end - pos) == n && std::memcmp(t + pos, w, n) == 0;
}

// 'hex_string_value_end()' - the end of the hex string at pos, which may
// hold only hex digits and white-space, or -1.
std::int64_t hex_string_value_end(const unsigned char *t, std::int64_t len, std::int64_t pos) {
  const std::int64_t end = hex_string_end(t, len, pos);
  if (end < 0) return -1;
  for (std::int64_t j = pos + 1; j < end - 1; ++j)
    if (!is_hex_digit(t[j]) && !is_pdf_ws(t[j])) return -1;
  return end;
}

std::int64_t value_end_at(const unsigned char *t, std::int64_t len, std::int64_t pos, int depth);

// 'dict_end_at()' - position just past the dictionary whose "<<" is at pos;
// its entries go to entries when that is not null.
std::int64_t dict_end_at(const unsigned char *t, std::int64_t len, std::int64_t pos, int depth,
                         std::vector<dict_entry> *entries) {
  if (depth > max_nesting) return -1;
  std::int64_t j = pos + 2;
  for (;;) {
    j = skip_ws_comments(t, len, j);
    if (j >= len) return -1;
    if (t[j] == '>') return (j + 1 < len && t[j + 1] == '>') ? j + 2 : -1;
    if (t[j] != '/') return -1;
    dict_entry e;
    e.key_pos = j;
    j = name_end(t, len, j);
    e.key_len = j - e.key_pos;
    j = skip_ws_comments(t, len, j);
    if (j >= len || t[j] == '>') return -1;  // a key without a value
    std::int64_t v = value_end_at(t, len, j, depth + 1);
    if (v < 0) return -1;
    e.value_pos = j;
    e.value_len = v - j;
    if (entries) entries->push_back(e);
    j = v;
  }
}

// 'value_end_at()' - value_end with the nesting depth reached so far.
std::int64_t value_end_at(const unsigned char *t, std::int64_t len, std::int64_t pos, int depth) {
  if (pos < 0 || pos >= len || depth > max_nesting) return -1;
  const unsigned char c = t[pos];

  if (c == '/') return name_end(t, len, pos);
  if (c == '(') return literal_string_end(t, len, pos);
  if (c == '<') {
    if (pos + 1 < len && t[pos + 1] == '<') return dict_end_at(t, len, pos, depth, nullptr);
    return hex_string_value_end(t, len, pos);
  }

  if (c == '[') {
    std::int64_t j = pos + 1;
    for (;;) {
      j = skip_ws_comments(t, len, j);
      if (j >= len) return -1;
      if (t[j] == ']') return j + 1;
      j = value_end_at(t, len, j, depth + 1);
      if (j < 0) return -1;
    }
  }

  if (!is_regular(c)) return -1;
  const std::int64_t end = regular_run_end(t, len, pos);

  if (is_integer_token(t, len, pos, end)) {
    // "n g R" is one value, a reference, when its three tokens stand apart;
    // otherwise the integer stands alone.
    const std::int64_t g = skip_pdf_ws(t, len, end);
    const std::int64_t g_end = regular_run_end(t, len, g);
    if (g > end && is_integer_token(t, len, g, g_end)) {
      const std::int64_t r = skip_pdf_ws(t, len, g_end);
      if (r > g_end && r < len && t[r] == 'R' && (r + 1 == len || !is_regular(t[r + 1])))
        return r + 1;
    }
    return end;
  }
  if (is_number_token(t, pos, end)) return end;
  if (word_is(t, pos, end, "true") || word_is(t, pos, end, "false") ||
      word_is(t, pos, end, "null"))
    return end;
  return -1;
}

// The containers open in a one-loop scan, the innermost last: one bit per
// level, set for a dictionary, clear for an array. A value is read at the
// depth of the containers around it, so max_nesting + 1 levels are open at
// most (an empty array at the deepest level a value may stand).
class open_containers {
 public:
  int depth() const { return depth_; }
  bool in_dict() const { return top_ == top::dict; }
  bool in_array() const { return top_ == top::array; }
  void open(bool dict) {
    const std::uint64_t bit = std::uint64_t{1} << (depth_ & 63);
    if (dict)
      bits_[depth_ >> 6] |= bit;
    else
      bits_[depth_ >> 6] &= ~bit;
    ++depth_;
    top_ = dict ? top::dict : top::array;
  }
  void close() {
    --depth_;
    if (depth_ == 0)
      top_ = top::none;
    else
      top_ = (bits_[(depth_ - 1) >> 6] >> ((depth_ - 1) & 63)) & 1 ? top::dict : top::array;
  }

 private:
  static_assert(max_nesting + 1 <= 128);
  enum class top : std::uint8_t { none, array, dict };
  std::uint64_t bits_[2] = {};
  int depth_ = 0;
  top top_ = top::none;
};

// What the first byte of a value makes of it in the one-loop scan.
enum class value_start : std::uint8_t { none, digit, word, name, string, angle, array };

struct value_start_table {
  value_start of[256] = {};
  constexpr value_start_table() {
    for (int c = 0; c < 256; ++c) {
      const auto b = static_cast<unsigned char>(c);
      if (is_digit(b))
        of[c] = value_start::digit;
      else if (is_regular(b))
        of[c] = value_start::word;
    }
    of[static_cast<unsigned char>('/')] = value_start::name;
    of[static_cast<unsigned char>('(')] = value_start::string;
    of[static_cast<unsigned char>('<')] = value_start::angle;
    of[static_cast<unsigned char>('[')] = value_start::array;
  }
};
constexpr value_start_table value_starts{};

// 'word_value_end()' - the end of the value that the regular token at pos
// begins when it is no integer: a number, true, false or null; else -1.
// The token's bytes from pos to i are read already: an optional sign, and
// digits (*digit: at least one) without a point. A number is read on in the
// same pass; any other token is a word.
inline std::int64_t word_value_end(const unsigned char *t, std::int64_t len, std::int64_t pos, std::int64_t i,
                                   bool digit) {
  bool point = false;
  for (; i < len; ++i) {
    if (is_digit(t[i])) {
      digit = true;
    } else if (t[i] == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (i == len || !is_regular(t[i])) return digit ? i : -1;  // the token is read: a number, or a sign and points
  const std::int64_t end = regular_run_end(t, len, i);
  if (word_is(t, pos, end, "true") || word_is(t, pos, end, "false") || word_is(t, pos, end, "null"))
    return end;
  return -1;
}

// 'integers_end()' - for the integer [pos, end) read at the top of open:
// the end of the value it begins, past its "R" when the next two tokens,
// standing apart, make it "n g R". Within an array, an integer that the look
// for "n g R" finds next is the next element, and is read on the spot: the
// end returned may be that of a later element.
inline std::int64_t integers_end(const unsigned char *t, std::int64_t len, std::int64_t end,
                                 const open_containers &open) {
  for (;;) {
    const std::int64_t g = skip_pdf_ws(t, len, end);
    if (g == end || g >= len || !is_digit(t[g])) return end;
    const std::int64_t g_end = digits_end(t, len, g + 1);
    if (g_end < len && is_regular(t[g_end])) return end;  // a token that is no integer
    const std::int64_t r = skip_pdf_ws(t, len, g_end);
    if (r > g_end && r < len && t[r] == 'R' && (r + 1 == len || !is_regular(t[r + 1]))) return r + 1;
    if (!open.in_array()) return end;
    end = g_end;
  }
}

}  // namespace

std::int64_t value_end_nested(const unsigned char *text, std::int64_t len, std::int64_t pos) {
  if (!text) return -1;
  return value_end_at(text, len, pos, 0);
}

// 'value_end()' - the grammar of value_end_at and dict_end_at in one loop:
// each pass reads one value, or opens an array or a dictionary, then closes
// the containers that end there and finds where the next value starts. Any
// fault ends the whole value, as it does there.
std::int64_t value_end(const unsigned char *text, std::int64_t len, std::int64_t pos) {
  if (!text || pos < 0) return -1;
  const unsigned char *const t = text;
  open_containers open;
  std::int64_t j = pos;
  for (;;) {
    // One value at j, or the opening of a container.
    if (j >= len || open.depth() > max_nesting) return -1;
    switch (value_starts.of[t[j]]) {
      case value_start::digit: {
        const std::int64_t end = digits_end(t, len, j + 1);
        j = end < len && is_regular(t[end]) ? word_value_end(t, len, j, end, true) : integers_end(t, len, end, open);
        break;
      }
      case value_start::word:
        j = word_value_end(t, len, j, t[j] == '+' || t[j] == '-' ? j + 1 : j, false);
        break;
      case value_start::name:
        j = name_end(t, len, j);
        break;
      case value_start::string:
        j = literal_string_end(t, len, j);
        break;
      case value_start::angle:
        if (j + 1 < len && t[j + 1] == '<') {
          open.open(true);
          j += 2;
        } else {
          j = hex_string_value_end(t, len, j);
        }
        break;
      case value_start::array:
        open.open(false);
        ++j;
        break;
      case value_start::none:
        return -1;
    }
    if (j < 0) return -1;

    // Close what ends at j; then j is where the next value starts.
    for (;;) {
      if (open.depth() == 0) return j;
      j = skip_ws_comments(t, len, j);
      if (j >= len) return -1;
      if (open.in_array()) {
        if (t[j] != ']') break;
        ++j;
        open.close();
        continue;
      }
      if (t[j] == '>') {
        if (j + 1 >= len || t[j + 1] != '>') return -1;
        j += 2;
        open.close();
        continue;
      }
      if (t[j] != '/') return -1;
      j = skip_ws_comments(t, len, name_end(t, len, j));
      if (j >= len || t[j] == '>') return -1;  // a key without a value
      break;
    }
  }
}

bool split_dict_entries(const unsigned char *text, std::int64_t len,
                        std::vector<dict_entry> &entries) {
  entries.clear();
  if (!text || len <= 0) return false;
  std::int64_t p = skip_ws_comments(text, len, 0);
  if (p + 1 >= len || text[p] != '<' || text[p + 1] != '<') return false;
  if (dict_end_at(text, len, p, 0, &entries) < 0) {
    entries.clear();
    return false;
  }
  return true;
}

}  // namespace quire
