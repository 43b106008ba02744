// The messages that quire_check and quire_optimize may leave, as the formats
// they are made from, and a matcher of a message against them. A message
// outside these lists (such as the catch-all of an unexpected internal fault)
// is a fault in itself: every failure must say what went wrong.
#pragma once

#include <cctype>
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace quire_fuzz {

inline constexpr std::string_view check_messages[] = {
    "input_path is NULL or empty",
    "cannot stat '%s'",
    "file '%s' is too small (%ld bytes)",
    "cannot open '%s'",
    "file does not start with %%PDF-",
    "no object header found in first 1024 bytes",
    "linearization dictionary not found in first object",
    "/Linearized key missing in first object dictionary",
    "invalid /Linearized version value",
    "/L key missing in linearization dictionary",
    "/L mismatch: declared %ld vs actual %ld",
    "/H key missing in linearization dictionary",
    "/H value is not an array",
    "/H array does not contain valid offset and length",
    "/O key missing in linearization dictionary",
    "/O value invalid",
    "/E key missing in linearization dictionary",
    "/E value invalid (%ld)",
    "/N key missing in linearization dictionary",
    "/N value invalid (%ld)",
    "/T key missing in linearization dictionary",
    "/T value invalid (%ld)",
};

inline constexpr std::string_view optimize_messages[] = {
    "input_path or output_path is NULL/empty",
    "cannot open file '%s'",
    "failed to seek in '%s'",
    "failed to read length of '%s'",
    "out of memory reading '%s'",
    "read error on '%s'",
    "encrypted PDFs are not supported \xE2\x80\x94 decrypt first: '%s'",
    "no valid PDF objects found in '%s'",
    "page tree uses inline page dictionaries in /Kids \xE2\x80\x94 pages must be indirect objects ('%s')",
    "failed to find valid pages in '%s' (found %d)",
    "no document catalog found in '%s'",
    "no page tree root found in '%s'",
    "object numbers out of range (max %ld) in '%s'",
    "failed to compress linearization hint stream",
    "output too large for a linearized file ('%s')",
    "cannot open '%s' for writing",
    "cannot open '%s' for writing: %s",
    "cannot write '%s'",
    "out of memory while processing '%s'",
};

// 'matches_format()' - the message is what the format gives for some
// arguments: "%s" stands for any text, "%d", "%ld" and "%zu" for a decimal
// number, "%%" for one percent sign.
inline bool matches_format(std::string_view msg, std::string_view fmt) {
  while (!fmt.empty()) {
    if (fmt[0] != '%') {
      if (msg.empty() || msg[0] != fmt[0]) return false;
      msg.remove_prefix(1);
      fmt.remove_prefix(1);
      continue;
    }
    fmt.remove_prefix(1);
    if (!fmt.empty() && fmt[0] == '%') {
      if (msg.empty() || msg[0] != '%') return false;
      msg.remove_prefix(1);
      fmt.remove_prefix(1);
    } else if (!fmt.empty() && fmt[0] == 's') {
      fmt.remove_prefix(1);
      for (std::size_t k = 0; k <= msg.size(); ++k)
        if (matches_format(msg.substr(k), fmt)) return true;
      return false;
    } else {
      for (std::string_view conv : {"ld", "zu", "d"}) {
        if (fmt.substr(0, conv.size()) == conv) {
          fmt.remove_prefix(conv.size());
          break;
        }
      }
      std::size_t k = 0;
      if (k < msg.size() && msg[k] == '-') ++k;
      const std::size_t digits_from = k;
      while (k < msg.size() && std::isdigit(static_cast<unsigned char>(msg[k]))) ++k;
      if (k == digits_from) return false;
      msg.remove_prefix(k);
    }
  }
  return msg.empty();
}

template <std::size_t N>
bool is_known_message(std::string_view msg, const std::string_view (&formats)[N]) {
  for (std::string_view f : formats)
    if (matches_format(msg, f)) return true;
  return false;
}

// A message cut at 1023 bytes (a very long path) may end anywhere.
inline bool is_cut(std::string_view msg) { return msg.size() == 1023; }

}  // namespace quire_fuzz
