/*
 * Turns the account of a replaced output file into one line of text. Losses of owner, group and
 * attributes are gathered first and joined with commas into a single part; hard links and the
 * folder sync add parts of their own, and semicolons join them all. The output name and the
 * attribute names pass through terminal_text(), so neither can break the line or send control
 * codes.
 */
#include "replace_notes.h"

#include <cstring>
#include <vector>

#include "name_text.h"

namespace quire_cli {

std::string replace_notes(const std::string &output, const quire::output_account &account) {
  if (!account.replaced) return "";
  std::vector<std::string> lost;
  if (!account.owner_kept)
    lost.push_back("the owner uid " + std::to_string(account.old_uid) + " (it has " +
                   std::to_string(account.new_uid) + ")");
  if (!account.group_kept)
    lost.push_back("the group gid " + std::to_string(account.old_gid) + " (it has " +
                   std::to_string(account.new_gid) + ")");
  if (account.attributes_not_kept > 0) {
    std::string names;
    std::size_t shown = 0;
    // The names lie end to end, each closed by a NUL that attribute_names_len includes: "user.a"
    // and "user.b" take 14 bytes, and at goes 0, 7, 14.
    for (std::size_t at = 0; at < account.attribute_names_len; ++shown) {
      const char *name = account.attribute_names + at;
      names += (names.empty() ? "'" : ", '") + terminal_text(name) + "'";
      at += std::strlen(name) + 1;
    }
    // The list may hold fewer names than were lost; with 2 shown of 5 this adds " and 3 more".
    if (shown < account.attributes_not_kept)
      names += " and " + std::to_string(account.attributes_not_kept - shown) + " more";
    lost.push_back((account.attributes_not_kept == 1 ? "the extended attribute " : "the extended attributes ") +
                   names);
  }
  std::vector<std::string> parts;
  if (!lost.empty()) {
    std::string text = "the new file could not keep ";
    for (std::size_t i = 0; i < lost.size(); ++i) text += (i ? ", " : "") + lost[i];
    parts.push_back(text);
  }
  if (account.other_links == 1)
    parts.push_back("1 other hard link still names the old content");
  else if (account.other_links > 1)
    parts.push_back(std::to_string(account.other_links) + " other hard links still name the old content");
  if (!account.folder_synced) parts.push_back("its folder could not be synced to the disk");
  if (parts.empty()) return "";
  std::string line = "'" + terminal_text(output) + "': ";
  for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
  return line;
}

}  // namespace quire_cli
