// What the outputs of the corpus say about their documents, read back by
// qpdf: no reference names an object the output lacks, and no two outputs
// share a file identifier unless their inputs did.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

struct read_back {
  std::string id;       // the first string of /ID
  std::string missing;  // "missing N G from OBJ" lines
};

read_back references_of(const std::string &path) {
  auto r = run_command("python3 " + shell_quote(source_dir() + "/tests/interop/pdf_references.py") + " " +
                       shell_quote(path));
  read_back b;
  std::size_t at = 0;
  while (at < r.out.size()) {
    std::size_t end = r.out.find('\n', at);
    if (end == std::string::npos) end = r.out.size();
    const std::string line = r.out.substr(at, end - at);
    if (line.rfind("id ", 0) == 0) b.id = line.substr(3);
    if (line.rfind("missing ", 0) == 0) b.missing += line + "\n";
    at = end + 1;
  }
  return b;
}

}  // namespace

TEST(CorpusIntegrity, ReferencesResolveAndIdentifiersStayApart) {
  if (corpus_dir().empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  if (!tool_available("qpdf")) GTEST_SKIP() << "qpdf is not installed";
  temp_dir dir;
  std::map<std::string, std::pair<std::string, std::string>> by_id;  // output id -> file, input id
  for (const auto &entry : fs::directory_iterator(corpus_dir())) {
    if (entry.path().extension() != ".pdf") continue;
    const std::string in = entry.path().string(), name = entry.path().filename().string();
    // An output of its own: it takes the input's mode, and the corpus is
    // read-only, which a user other than root may not replace.
    const std::string out = dir.file(name);
    if (quire_optimize(in.c_str(), out.c_str()) != 1) continue;  // refused (encrypted, ...)
    SCOPED_TRACE(name);
    const read_back o = references_of(out);
    EXPECT_EQ(o.missing, "");
    ASSERT_FALSE(o.id.empty());
    const std::string input_id = references_of(in).id;
    auto [it, fresh] = by_id.emplace(o.id, std::make_pair(name, input_id));
    if (!fresh) {
      EXPECT_FALSE(input_id.empty()) << "shares its identifier with " << it->second.first;
      EXPECT_EQ(input_id, it->second.second) << "shares its identifier with " << it->second.first;
    }
  }
  EXPECT_GT(by_id.size(), 20u);
}
