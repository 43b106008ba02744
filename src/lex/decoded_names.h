// Object text with its names decoded, for comparing names (ISO 32000-1,
// 7.3.5): /Ty#70e is the name /Type, and /P#61ge the name /Page. Scanners
// that compare names as written look at the decoded text instead, and so
// find a key or a value however it is spelled.
#pragma once

#include <cstdint>
#include <string>

namespace quire {

// 'decode_names()' - a copy of t[0, len) in which the "#xx" escapes inside
// names are replaced by the byte they stand for, when that byte is a
// regular character. An escape of white-space or of a delimiter stays as it
// is, so that the copy splits into the same tokens as the text; no name
// that holds such a byte can be one that is compared anyway. Literal and
// hex strings and comments are copied unchanged.
std::string decode_names(const unsigned char *t, std::int64_t len);

// 'spell_out_names()' - a copy of t[0, len) in which only the escapes of
// letters and digits inside names are decoded (/Ty#70e becomes /Type). No
// producer needs to escape a letter or a digit, so the copy differs from
// the text only where one did so anyway (a crafted or damaged file), and
// every scanner that compares names as written then reads the names as they
// are meant.
std::string spell_out_names(const unsigned char *t, std::int64_t len);

// The text to compare names in: the text itself when it holds no "#", else
// its decode_names copy, which this view owns.
class decoded_text {
 public:
  decoded_text(const unsigned char *t, std::int64_t len);
  decoded_text(const decoded_text &) = delete;
  decoded_text &operator=(const decoded_text &) = delete;

  const unsigned char *data() const { return data_; }
  std::int64_t len() const { return len_; }

 private:
  std::string copy_;
  const unsigned char *data_;
  std::int64_t len_;
};

}  // namespace quire
