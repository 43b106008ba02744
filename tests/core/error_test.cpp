#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "../../fuzz/known_messages.h"
#include "core/error.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire;

// The argument check of set_error, at build time: the conversions of a
// format, in order, against the argument types.
static_assert(takes_arguments("cannot stat '%s'", {'s'}));
static_assert(takes_arguments("/L mismatch: declared %ld vs actual %ld", {'l', 'l'}));
static_assert(takes_arguments("failed to find valid pages in '%s' (found %d)", {'s', 'd'}));
static_assert(takes_arguments("file does not start with %%PDF-", {}));
static_assert(!takes_arguments("file does not start with %%PDF-", {'s'}));
static_assert(!takes_arguments("cannot stat '%s'", {}));
static_assert(!takes_arguments("cannot stat '%s'", {'s', 's'}));
static_assert(!takes_arguments("/E value invalid (%ld)", {'d'}));
static_assert(!takes_arguments("failed to find valid pages in '%s' (found %d)", {'d', 's'}));
static_assert(!takes_arguments("%zu objects", {'l'}), "a conversion no argument type stands for");
static_assert(!takes_arguments("ends in %", {}));

TEST(ErrorText, EmptyAtLoadNeverNullSameAddress) {
  const char *a = quire_last_error();
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a, "");
  EXPECT_EQ(a, quire_last_error());
  EXPECT_EQ(last_error_kind(), error_kind::none);
}

TEST(ErrorText, InitAndCleanupClearTextAndKind) {
  EXPECT_EQ(quire_init(), 1);
  EXPECT_EQ(quire_init(), 1);
  set_error(error_kind::cannot_stat, "x.pdf");
  EXPECT_STREQ(quire_last_error(), "cannot stat 'x.pdf'");
  EXPECT_EQ(last_error_kind(), error_kind::cannot_stat);
  EXPECT_EQ(quire_init(), 1);
  EXPECT_STREQ(quire_last_error(), "");
  EXPECT_EQ(last_error_kind(), error_kind::none);
  set_error(error_kind::o_value_invalid);
  quire_cleanup();
  EXPECT_STREQ(quire_last_error(), "");
  EXPECT_EQ(last_error_kind(), error_kind::none);
  set_error(error_kind::o_value_invalid);
  clear_error();
  EXPECT_EQ(last_error_kind(), error_kind::none);
}

// The system's reason travels with the message: errno as the failed call
// left it, whatever the formatting does to errno after.
TEST(ErrorText, KeepsErrnoOfTheFailedCall) {
  errno = ENOENT;
  set_error(error_kind::cannot_stat, "x.pdf");
  errno = 0;
  EXPECT_EQ(last_error_errno(), ENOENT);
  errno = ENOSPC;
  set_error(error_kind::cannot_write_output, "a path long enough to be cut, and formatted all the same");
  EXPECT_EQ(last_error_errno(), ENOSPC);
  EXPECT_EQ(quire_init(), 1);
  EXPECT_EQ(last_error_errno(), 0);
  errno = EACCES;
  set_error(error_kind::o_value_invalid);
  quire_cleanup();
  EXPECT_EQ(last_error_errno(), 0);
}

TEST(ErrorText, DoubledPercentAndReplacement) {
  set_error(error_kind::no_pages, "a long first path.pdf", 12345);
  EXPECT_STREQ(quire_last_error(), "failed to find valid pages in 'a long first path.pdf' (found 12345)");
  set_error(error_kind::no_pdf_header);
  EXPECT_STREQ(quire_last_error(), "file does not start with %PDF-");
  EXPECT_EQ(last_error_kind(), error_kind::no_pdf_header);
  set_error(error_kind::l_mismatch, -1L, 1024L);
  EXPECT_STREQ(quire_last_error(), "/L mismatch: declared -1 vs actual 1024");
  quire_cleanup();
}

TEST(ErrorText, CutAfter1023Bytes) {
  std::string path(3000, 'p');
  set_error(error_kind::cannot_open, path.c_str());
  std::string msg = quire_last_error();
  EXPECT_EQ(msg.size(), 1023u);
  EXPECT_EQ(msg.substr(0, 14), "cannot open 'p");
  EXPECT_EQ(last_error_kind(), error_kind::cannot_open);
  quire_cleanup();
}

// Each kind has a message of its own, written the house's way: one line, no
// final full stop, a lower-case word or a PDF key first.
TEST(ErrorKinds, EveryFormatIsAMessageOfItsOwn) {
  std::set<std::string> seen;
  for (const error_format &row : error_formats) {
    const std::string f = row.format;
    if (row.kind == error_kind::none) {
      EXPECT_EQ(f, "");
      EXPECT_EQ(row.source, error_source::none);
      continue;
    }
    SCOPED_TRACE(f);
    EXPECT_TRUE(seen.insert(f).second) << "two kinds share a format";
    EXPECT_NE(row.source, error_source::none);
    ASSERT_FALSE(f.empty());
    EXPECT_EQ(f.find('\n'), std::string::npos);
    EXPECT_NE(f.back(), '.');
    // A lower-case word, the PDF key the message concerns, or a count.
    EXPECT_TRUE(std::islower(static_cast<unsigned char>(f[0])) || f[0] == '/' || f.rfind("%d ", 0) == 0);
  }
  EXPECT_EQ(seen.size() + 1, error_kind_count);
}

// 'sample_message()' - the message a format gives for a sample of each
// argument: a path with a quote and a space, a negative number, a count.
std::string sample_message(const std::string &format) {
  std::string msg;
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%') {
      msg += format[i];
    } else if (format.compare(i, 2, "%%") == 0) {
      msg += '%', ++i;
    } else if (format.compare(i, 2, "%s") == 0) {
      msg += "my docs/it's in.pdf", ++i;
    } else if (format.compare(i, 3, "%ld") == 0) {
      msg += "-42", i += 2;
    } else if (format.compare(i, 2, "%d") == 0) {
      msg += "0", ++i;
    } else {
      ADD_FAILURE() << "a conversion the table should not hold: " << format;
    }
  }
  return msg;
}

// No two kinds of a call give the same message: a message judged against
// its kind's format (the fuzz targets, the hostile tests) fits that kind
// alone.
TEST(ErrorKinds, EachMessageFitsItsOwnFormatOnly) {
  for (const error_format &row : error_formats) {
    if (row.kind == error_kind::none) continue;
    const std::string msg = sample_message(row.format);
    for (const error_format &other : error_formats)
      if (other.source == row.source)
        EXPECT_EQ(quire_fuzz::matches_format(msg, other.format), other.kind == row.kind) << msg << " / " << other.format;
  }
  EXPECT_TRUE(quire_fuzz::matches_format("cannot open 'a' for writing'", "cannot open '%s'"));
  EXPECT_FALSE(quire_fuzz::matches_format("cannot open 'a' for writing'", "cannot open '%s' for writing"));
  EXPECT_FALSE(quire_fuzz::matches_format("cannot stat 'a", "cannot stat '%s'"));
  EXPECT_FALSE(quire_fuzz::matches_format("/E value invalid ()", "/E value invalid (%ld)"));
}

// 'kind_names()' - the names of error_kind, in order, read from its header.
std::vector<std::string> kind_names() {
  const std::string header = quire_test::read_file(quire_test::source_dir() + "/src/core/error_kind.h");
  const std::size_t from = header.find("enum class error_kind");
  const std::size_t to = header.find("};", from);
  std::string body = header.substr(from, to - from);
  body = body.substr(body.find('{') + 1);
  body = std::regex_replace(body, std::regex("//[^\n]*"), "");
  std::vector<std::string> names;
  const std::regex name("\\b([a-z_0-9]+)\\s*,");
  for (std::sregex_iterator it(body.begin(), body.end(), name), end; it != end; ++it) names.push_back((*it)[1]);
  return names;
}

// Every kind is left by some call in the library, so that the advice and the
// fuzz targets' judgement never accept a message nothing writes.
TEST(ErrorKinds, EveryKindHasACallSite) {
  const std::vector<std::string> names = kind_names();
  ASSERT_EQ(names.size(), error_kind_count);
  ASSERT_EQ(names.front(), "none");
  std::string code;
  const std::filesystem::path src = std::filesystem::path(quire_test::source_dir()) / "src";
  for (const auto &e : std::filesystem::recursive_directory_iterator(src)) {
    if (!e.is_regular_file() || e.path().filename() == "error_kind.h") continue;
    const std::string ext = e.path().extension().string();
    if (ext == ".cpp" || ext == ".h") code += quire_test::read_file(e.path().string());
  }
  ASSERT_FALSE(code.empty());
  auto used = [&](const std::string &name) {
    const std::string token = "error_kind::" + name;
    for (std::size_t at = code.find(token); at != std::string::npos; at = code.find(token, at + 1)) {
      const char after = code[at + token.size()];
      if (!std::isalnum(static_cast<unsigned char>(after)) && after != '_') return true;
    }
    return false;
  };
  for (std::size_t i = 1; i < names.size(); ++i)
    EXPECT_TRUE(used(names[i])) << "no call leaves error_kind::" << names[i] << " ('" << error_formats[i].format << "')";
}
