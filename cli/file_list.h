// The files a command works on, beyond those named as arguments: the PDF
// files below a folder (-r), and a list of paths read from a file or from
// standard input (--files-from).
#pragma once

#include <string>
#include <vector>

namespace quire_cli {

// 'is_folder()' - true when path names a folder (through symbolic links).
bool is_folder(const std::string &path);

// 'pdf_files_below()' - every regular file whose name ends in ".pdf" (in any
// case) in the folder and all folders below it, sorted by their bytes, so
// that the order does not depend on the file system. Symbolic links below
// the folder are not followed: a link to a file or to a folder is left out.
// A folder that cannot be read is skipped, and a line "cannot read folder
// 'PATH': REASON" added to errors.
std::vector<std::string> pdf_files_below(const std::string &folder, std::vector<std::string> &errors);

// 'read_file_list()' - the paths listed in the file at path ("-": standard
// input), one a line, or separated by NUL bytes when nul_separated. Empty
// entries are left out; a listed "-" is the file of that name ("./-"), not
// standard input. Returns "" on success, or the reason the list cannot be
// read.
std::string read_file_list(const std::string &path, bool nul_separated, std::vector<std::string> &out);

}  // namespace quire_cli
