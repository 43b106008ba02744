// The optimizer's output bytes on the corpus, pinned by their SHA-256
// digests in corpus_output_sha256.tsv beside this file. A change meant to
// leave the output alone (speed, memory) must keep every digest; a change
// of output that is meant regenerates the table with
// tests/interop/record_corpus_hashes and says why in its commit.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "quire.h"
#include "support/sha256.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

struct pinned {
  std::string file;    // name in ../shared/corpus
  std::string digest;  // of the output, "refused" when the optimizer fails, or "encrypted": an
                       // encrypted output, whose AES vectors are new each run (judged by the
                       // encrypted-fixture tests instead)
};

std::vector<pinned> pinned_outputs() {
  std::ifstream in(source_dir() + "/tests/interop/corpus_output_sha256.tsv");
  std::vector<pinned> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream cells(line);
    pinned p;
    if (std::getline(cells, p.file, '\t') && std::getline(cells, p.digest)) rows.push_back(p);
  }
  return rows;
}

TEST(CorpusBytes, OutputsKeepTheirDigests) {
  const std::string corpus = corpus_dir();
  if (corpus.empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  const std::vector<pinned> rows = pinned_outputs();
  ASSERT_FALSE(rows.empty()) << "no table of digests";

  // Every corpus file has its row, so that a new file is not passed over.
  std::set<std::string> listed;
  for (const pinned &p : rows) listed.insert(p.file);
  for (const auto &entry : fs::directory_iterator(corpus))
    if (entry.path().extension() == ".pdf")
      EXPECT_TRUE(listed.count(entry.path().filename().string()))
          << entry.path().filename().string() << " has no digest: run tests/interop/record_corpus_hashes";

  temp_dir dir;
  const std::string out = dir.file("out.pdf");
  for (const pinned &p : rows) {
    SCOPED_TRACE(p.file);
    const std::string in = corpus + "/" + p.file;
    if (!fs::exists(in)) {
      ADD_FAILURE() << "listed but not in the corpus";
      continue;
    }
    fs::remove(out);
    const bool ok = quire_optimize(in.c_str(), out.c_str()) == 1;
    if (p.digest == "refused") {
      EXPECT_FALSE(ok);
      continue;
    }
    if (p.digest == "encrypted") {
      EXPECT_TRUE(ok) << quire_last_error();
      continue;
    }
    ASSERT_TRUE(ok) << quire_last_error();
    EXPECT_EQ(sha256_hex(read_file(out)), p.digest)
        << "the output changed; if that is meant, run tests/interop/record_corpus_hashes";
  }
}

TEST(CorpusBytes, DigestOfKnownTexts) {
  // The digest itself, on the FIPS 180-4 examples and on lengths around the
  // 56-byte point where the padding takes a second block.
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(sha256_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
            "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");
  EXPECT_EQ(sha256_hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

}  // namespace
