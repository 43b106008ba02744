// quire: linearize PDF files for fast web view, and check whether they are.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "quire.h"

namespace {

constexpr const char *version_text = "quire 0.1.0\n";

constexpr const char *usage_text =
    "Usage: quire COMMAND [ARGS]\n"
    "\n"
    "Commands:\n"
    "  optimize IN OUT   write a linearized copy of the PDF file IN to OUT\n"
    "  check FILE...     tell for each FILE whether it is linearized\n"
    "\n"
    "Options:\n"
    "  -h, --help        show this help and exit\n"
    "  --version         show the version and exit\n"
    "\n"
    "Exit status: 0 success; 1 a file is not linearized or cannot be linearized;\n"
    "2 usage error.\n";

constexpr const char *optimize_usage_text =
    "Usage: quire optimize IN OUT\n"
    "\n"
    "Writes to OUT a linearized copy of the PDF file IN, laid out so that a viewer\n"
    "can show the first page before the rest has arrived (ISO 32000-1 Annex F).\n"
    "IN and OUT may be the same file. OUT is replaced only when the whole file\n"
    "has been written; on failure it is left as it was.\n"
    "Exit status: 0 when OUT was written, 1 when it was not (the reason goes to\n"
    "standard error), 2 usage error.\n";

constexpr const char *check_usage_text =
    "Usage: quire check FILE...\n"
    "\n"
    "Prints one line per FILE: 'FILE: linearized' or 'FILE: not linearized: REASON'.\n"
    "Exit status: 0 when every FILE is linearized, 1 when any is not, 2 usage error.\n";

int usage_error(const char *what) {
  std::fprintf(stderr, "quire: %s\nTry 'quire --help' for more information.\n", what);
  return 2;
}

int run_check(const std::vector<std::string> &args) {
  std::vector<std::string> files;
  bool options_done = false;
  for (const auto &a : args) {
    if (!options_done && (a == "-h" || a == "--help")) {
      std::fputs(check_usage_text, stdout);
      return 0;
    }
    if (!options_done && a == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && a.size() > 1 && a[0] == '-')
      return usage_error(("check: unknown option '" + a + "'").c_str());
    files.push_back(a);
  }
  if (files.empty()) return usage_error("check: no FILE given");

  int status = 0;
  for (const auto &f : files) {
    if (quire_check(f.c_str())) {
      std::printf("%s: linearized\n", f.c_str());
    } else {
      std::printf("%s: not linearized: %s\n", f.c_str(), quire_last_error());
      status = 1;
    }
  }
  return status;
}

int run_optimize(const std::vector<std::string> &args) {
  std::vector<std::string> files;
  bool options_done = false;
  for (const auto &a : args) {
    if (!options_done && (a == "-h" || a == "--help")) {
      std::fputs(optimize_usage_text, stdout);
      return 0;
    }
    if (!options_done && a == "--") {
      options_done = true;
      continue;
    }
    if (!options_done && a.size() > 1 && a[0] == '-')
      return usage_error(("optimize: unknown option '" + a + "'").c_str());
    files.push_back(a);
  }
  if (files.size() != 2) return usage_error("optimize: needs IN and OUT");

  if (!quire_optimize(files[0].c_str(), files[1].c_str())) {
    std::fprintf(stderr, "quire: cannot linearize '%s': %s\n", files[0].c_str(), quire_last_error());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) return usage_error("no COMMAND given");
  const std::string &cmd = args[0];
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") {
    std::fputs(usage_text, stdout);
    return 0;
  }
  if (cmd == "--version") {
    std::fputs(version_text, stdout);
    return 0;
  }
  if (cmd == "check") return run_check(rest);
  if (cmd == "optimize") return run_optimize(rest);
  return usage_error(("unknown command '" + cmd + "'").c_str());
}
