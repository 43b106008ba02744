// pdf.js, the viewer of many browsers, opens every output and builds the
// operator list of every page, in each object-stream mode (bench/pdfjs's
// load.mjs --check, in node). Skips when node or the pdf.js package of
// bench/pdfjs is not installed ('cd bench/pdfjs && npm ci').
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include "optimize.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

TEST(PdfjsOpens, EveryCorpusOutputInEveryMode) {
  const std::string bench = source_dir() + "/bench/pdfjs";
  struct stat st;
  if (!tool_available("node") || stat((bench + "/node_modules/pdfjs-dist").c_str(), &st) != 0)
    GTEST_SKIP() << "node or bench/pdfjs/node_modules is not installed (cd bench/pdfjs && npm ci)";
  if (corpus_dir().empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  temp_dir dir;
  const struct {
    quire::object_stream_mode mode;
    const char *name;
  } modes[] = {{quire::object_stream_mode::automatic, "auto"},
               {quire::object_stream_mode::always, "always"},
               {quire::object_stream_mode::never, "never"}};
  for (const auto &m : modes) {
    quire::run_options options;
    options.object_streams = m.mode;
    options.allow_signed = true;  // the signed corpus file is written too: what pdf.js opens is the point
    std::string files;
    int count = 0;
    for (const manifest_row &row : corpus_manifest()) {
      if (row.at("encrypted") == "yes") continue;
      const std::string in = corpus_dir() + "/" + row.at("file");
      const std::string out = dir.file(std::string(m.name) + "-" + row.at("file"));
      ASSERT_TRUE(quire::optimize_file(in.c_str(), out.c_str(), options)) << quire_last_error();
      files += " " + shell_quote(out);
      ++count;
    }
    auto r = run_command("node " + shell_quote(bench + "/load.mjs") + " --check" + files, true);
    EXPECT_EQ(r.status, 0) << m.name << "\n" << r.out;
    std::size_t ok = 0;
    for (std::size_t at = r.out.find("ok\t"); at != std::string::npos; at = r.out.find("\nok\t", at + 1)) ++ok;
    EXPECT_EQ(ok, static_cast<std::size_t>(count)) << m.name << "\n" << r.out;
  }
}
