#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

using namespace quire_test;

namespace {

// 'strip_comments()' - the header without its C and C++ comments, so that
// names mentioned in the documentation are not taken for declarations.
std::string strip_comments(const std::string &text) {
  static const std::regex comments(R"(/\*[\s\S]*?\*/|//[^\n]*)");
  return std::regex_replace(text, comments, " ");
}

// 'declared_exports()' - the names of the functions include/quire.h declares
// with QUIRE_API.
std::set<std::string> declared_exports() {
  std::string header = read_file(source_dir() + "/include/quire.h");
  std::string code = strip_comments(header);
  // The macro's own definition lines are no declarations.
  code = std::regex_replace(code, std::regex(R"(#[^\n]*)"), " ");
  static const std::regex decl(R"(QUIRE_API\s[^;(]*?\b([A-Za-z_][A-Za-z0-9_]*)\s*\()");
  std::set<std::string> names;
  for (std::sregex_iterator it(code.begin(), code.end(), decl), end; it != end; ++it)
    names.insert((*it)[1]);
  return names;
}

}  // namespace

TEST(Exports, HeaderParserSeesTheDeclarations) {
  auto names = declared_exports();
  // The entry points every build has; later additions are found the same way.
  for (const char *name : {"quire_init", "quire_cleanup", "quire_last_error", "quire_check"})
    EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_EQ(names.count("QUIRE_API"), 0u);
}

TEST(Exports, OnlyTheHeaderFunctions) {
  if (!tool_available("nm")) GTEST_SKIP() << "nm (binutils) is not installed";
  if (shared_lib_path().ends_with(".a")) GTEST_SKIP() << "the library is built static";
  auto declared = declared_exports();
  auto r = run_command("nm -D --defined-only " + shell_quote(shared_lib_path()));
  ASSERT_EQ(r.status, 0) << "nm failed on " << shared_lib_path();

  // Symbols the linker itself defines in every shared object, not ours.
  const std::set<std::string> linker_defined = {"_init", "_fini", "_edata", "_end", "__bss_start"};

  std::set<std::string> exported;
  std::istringstream lines(r.out);
  std::string line;
  while (std::getline(lines, line)) {
    // "ADDRESS TYPE NAME", with the name possibly followed by "@@VERSION".
    std::istringstream fields(line);
    std::string addr, type, name;
    if (!(fields >> addr >> type >> name)) continue;
    name = name.substr(0, name.find('@'));
    if (type == "A" || linker_defined.count(name)) continue;  // version nodes, linker marks
    exported.insert(name);
    EXPECT_TRUE(declared.count(name)) << "exported but not declared in quire.h: " << name << " ("
                                      << type << ")";
    if (declared.count(name)) EXPECT_EQ(type, "T") << name << " is exported but not as a function";
  }
  for (const auto &name : declared)
    EXPECT_TRUE(exported.count(name)) << "declared in quire.h but not exported: " << name;
}
