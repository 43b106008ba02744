/*
 * Gives tests their contact with the system: scratch folders, whole-file reads and writes, shell
 * commands and the corpus manifest. Commands go through popen, so a caller passes each path
 * through shell_quote before joining it into the command text. File helpers throw when a file
 * cannot be opened, while the corpus lookups return an empty result, which lets a caller tell that
 * the corpus is absent.
 */
#include "support/test_support.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace quire_test {

temp_dir::temp_dir() {
  std::random_device rd;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path p = fs::temp_directory_path() / ("quire-test-" + std::to_string(rd()));
    std::error_code ec;
    // False without an error when the name already exists, so another number is tried; path_ is
    // thus a folder this object created, which the destructor may delete whole.
    if (fs::create_directory(p, ec)) {
      path_ = p;
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary folder");
}

temp_dir::~temp_dir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(path_, ec);
}

void write_file(const std::string &path, const std::string &bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw std::runtime_error("cannot write " + path);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string &path) {
  std::ifstream f(path, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read " + path);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

command_result run_command(const std::string &cmd, bool merge_stderr) {
  command_result r;
  // The parentheses make the redirection cover the whole of cmd, not just the last command of a
  // list or pipeline.
  std::string full = merge_stderr ? "(" + cmd + ") 2>&1" : cmd;
  FILE *p = popen(full.c_str(), "r");
  if (!p) return r;
  std::array<char, 65536> chunk;
  size_t n;
  while ((n = fread(chunk.data(), 1, chunk.size(), p)) > 0) r.out.append(chunk.data(), n);
  int st = pclose(p);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return r;
}

std::string shell_quote(const std::string &s) {
  std::string q = "'";
  for (char c : s) {
    // A single quote cannot be escaped inside single quotes, so the string is closed, a quote
    // added and the string reopened: a'b becomes 'a'\''b'.
    if (c == '\'')
      q += "'\\''";
    else
      q += c;
  }
  return q + "'";
}

bool tool_available(const std::string &name) {
  return run_command("command -v " + shell_quote(name) + " >/dev/null 2>&1").status == 0;
}

std::string shared_dir() {
  std::error_code ec;
  fs::path p(QUIRE_SHARED_DIR);
  if (fs::is_directory(p / "corpus", ec)) return fs::canonical(p, ec).string();
  return "";
}

std::string corpus_dir() {
  std::string s = shared_dir();
  return s.empty() ? "" : s + "/corpus";
}

std::vector<manifest_row> corpus_manifest() {
  std::vector<manifest_row> rows;
  std::string dir = corpus_dir();
  if (dir.empty()) return rows;
  std::ifstream f(dir + "/manifest.tsv");
  std::string line;
  std::vector<std::string> header;
  auto split = [](const std::string &l) {
    std::vector<std::string> cells;
    std::string cell;
    std::istringstream s(l);
    while (std::getline(s, cell, '\t')) cells.push_back(cell);
    return cells;
  };
  while (std::getline(f, line)) {
    if (line.empty()) continue;
    auto cells = split(line);
    // The first non-empty line names the columns.
    if (header.empty()) {
      header = cells;
      continue;
    }
    manifest_row row;
    // A short row lacks its last columns, and cells beyond the header are dropped. An empty last
    // cell counts as lacking too, since getline yields nothing after a final tab.
    for (size_t i = 0; i < header.size() && i < cells.size(); ++i) row[header[i]] = cells[i];
    rows.push_back(row);
  }
  return rows;
}

void PrintTo(const manifest_row &row, std::ostream *os) {
  auto file = row.find("file");
  *os << (file == row.end() ? std::string("(no corpus file)") : file->second);
}

std::string cli_path() { return QUIRE_CLI; }
std::string shared_lib_path() { return QUIRE_SHARED_LIB; }
std::string test_data_dir() { return QUIRE_TEST_DATA; }
std::string source_dir() { return QUIRE_SOURCE_DIR; }

}  // namespace quire_test
