// Helpers shared by the test programs: temporary folders, files, commands and
// the shared corpus.
#pragma once

#include <filesystem>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace quire_test {

namespace fs = std::filesystem;

// A fresh folder under the system's temporary folder, removed with its content.
class temp_dir {
 public:
  temp_dir();
  ~temp_dir();
  temp_dir(const temp_dir &) = delete;
  temp_dir &operator=(const temp_dir &) = delete;
  const fs::path &path() const { return path_; }
  std::string file(const std::string &name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

void write_file(const std::string &path, const std::string &bytes);
std::string read_file(const std::string &path);

struct command_result {
  int status = -1;  // exit status, or -1 when the command did not exit normally
  std::string out;  // standard output (and standard error when merged)
};

// Runs a shell command; merge_stderr adds standard error to out.
command_result run_command(const std::string &cmd, bool merge_stderr = false);

// Single-quotes a string for the shell.
std::string shell_quote(const std::string &s);

bool tool_available(const std::string &name);

// The shared folder beside the repository, or "" when it is not there.
std::string shared_dir();
std::string corpus_dir();

// One row of the corpus manifest, by column name. GoogleTest prints it, in
// listings and failures, as the name of its file.
struct manifest_row : std::map<std::string, std::string> {};
void PrintTo(const manifest_row &row, std::ostream *os);
std::vector<manifest_row> corpus_manifest();

// Path of the quire command and of the shared library, as built.
std::string cli_path();
std::string shared_lib_path();
std::string test_data_dir();
// The repository's top folder.
std::string source_dir();

}  // namespace quire_test
