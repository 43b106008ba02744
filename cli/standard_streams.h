// '-' on the command line: standard input as IN (or a FILE to check), and
// standard output as OUT. The library reads and writes files by path; the
// command hands it the paths of its own descriptors, /dev/stdin and
// /dev/stdout, which the library writes through (at the descriptor's offset,
// in its append mode) and reads as the file they name.
#pragma once

#include <string>

namespace quire_cli {

inline constexpr const char *standard_stream_name = "-";
inline constexpr const char *stdin_path = "/dev/stdin";
inline constexpr const char *stdout_path = "/dev/stdout";

// 'library_input_path()', 'library_output_path()' - the path to hand the
// library for a name of the command
// line: "-" as input is /dev/stdin, as output /dev/stdout; any other name is
// itself (a file named "-" is "./-").
std::string library_input_path(const std::string &name);
std::string library_output_path(const std::string &name);

// 'take_standard_input()' - makes standard input a file the library can
// read by path: as it is when it is a regular file, or else (a pipe, a
// socket) read whole into memory, into an anonymous memory file that then
// stands at descriptor 0. Returns "" when that worked, or the reason.
std::string take_standard_input();

}  // namespace quire_cli
