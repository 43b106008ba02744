// Encrypted inputs, linearized with their protection kept: the corpus's
// encrypted files and files that the peer tool encrypts here from corpus
// files, one per revision and for the cases that change what is encrypted
// (a user password, object streams, /EncryptMetadata false with an
// attachment). Each output is judged by the peer tool (the same encryption,
// no error or warning of its checks, with the password), by the complete
// check, and by the text and first-page render of poppler against the
// input's. Then the refusals: a missing and a wrong password, and the
// seam that fixes the AES vectors for byte-for-byte comparison. Needs the
// corpus in ../shared and qpdf, pdftotext and pdftoppm.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "optimize.h"
#include "quire.h"
#include "support/test_support.h"

using namespace quire_test;

namespace {

struct fixture {
  const char *name;
  const char *source;     // corpus file
  const char *encrypt;    // qpdf's arguments that encrypt it, or "" for the corpus file as it is
  const char *password;   // what opens it, "" for the empty user password
  bool wrong_startxref = false;  // its startxref then names offset 1: found by the scan alone
};

const fixture fixtures[] = {
    {"corpus AES-128 with object streams", "qpdf-encrypted-aes128-objstm-book.pdf", "", ""},
    {"corpus RC4-128 with a user password", "gs10-encrypted-rc4-128-userpw.pdf", "", "user"},
    {"corpus RC4-128 opened by the owner", "libreoffice74-writer-encrypted-userpw.pdf", "", "owner"},
    {"revision 2", "cairo-rsvg-convert-3p.pdf", "--allow-weak-crypto --encrypt '' owner 40 --", ""},
    {"revision 3", "cairo-rsvg-convert-3p.pdf", "--allow-weak-crypto --encrypt '' owner 128 --use-aes=n --", ""},
    {"revision 4, AES", "cairo-rsvg-convert-3p.pdf", "--encrypt '' owner 128 --use-aes=y --", ""},
    {"revision 6", "cairo-rsvg-convert-3p.pdf", "--encrypt '' owner 256 --", ""},
    {"revision 6 with a user password", "cairo-rsvg-convert-3p.pdf", "--encrypt user owner 256 --", "user"},
    {"revision 6 with object streams", "cairo-rsvg-convert-3p.pdf",
     "--object-streams=generate --encrypt '' owner 256 --", ""},
    {"revision 4, clear metadata, attachments", "pdflatex-pdf14-classic-acroform-attachments.pdf",
     "--encrypt '' owner 128 --use-aes=y --cleartext-metadata --", ""},
    {"revision 4 with a wrong startxref", "cairo-rsvg-convert-3p.pdf", "--encrypt '' owner 128 --use-aes=y --", "",
     true},
};

std::string qpdf_password(const fixture &f) { return std::string(" --password=") + shell_quote(f.password); }

// 'encryption_lines()' - what the peer tool says of the file's encryption,
// but for the line on the password, which names the one supplied, and its
// warnings on a damaged input.
std::string encryption_lines(const std::string &path, const fixture &f) {
  std::string out = run_command("qpdf --show-encryption" + qpdf_password(f) + " " + shell_quote(path), true).out;
  std::string kept;
  for (std::size_t at = 0, end; at < out.size(); at = end + 1) {
    end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    if (line.rfind("Supplied password", 0) == 0 || line.rfind("User password", 0) == 0 ||
        line.rfind("WARNING", 0) == 0 || line.rfind("qpdf: operation succeeded", 0) == 0)
      continue;
    kept += line + "\n";
  }
  return kept;
}

bool tools_missing(std::string &which) {
  for (const char *t : {"qpdf", "pdftotext", "pdftoppm"})
    if (!tool_available(t)) {
      which = t;
      return true;
    }
  return false;
}

}  // namespace

TEST(Encrypted, LinearizedWithTheirProtection) {
  if (corpus_dir().empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  std::string missing;
  if (tools_missing(missing)) GTEST_SKIP() << missing << " is not installed";
  temp_dir dir;
  for (const fixture &f : fixtures) {
    SCOPED_TRACE(f.name);
    std::string in = corpus_dir() + "/" + f.source;
    if (*f.encrypt) {
      const std::string made = dir.file("in.pdf");
      const auto r = run_command("qpdf " + std::string(f.encrypt) + " " + shell_quote(in) + " " + shell_quote(made), true);
      ASSERT_TRUE(r.status == 0 || r.status == 3) << r.out;
      in = made;
      if (f.wrong_startxref) {
        std::string bytes = read_file(made);
        const std::size_t at = bytes.rfind("startxref");
        ASSERT_NE(at, std::string::npos);
        bytes = bytes.substr(0, at) + "startxref\n1\n%%EOF\n";
        write_file(made, bytes);
      }
    }
    const std::string out = dir.file("out.pdf"), pw = dir.file("password");
    write_file(pw, std::string(f.password) + "\n");
    const std::string with_pw = *f.password ? " --password-file " + shell_quote(pw) : "";
    const auto run = run_command(shell_quote(cli_path()) + " optimize" + with_pw + " " + shell_quote(in) + " " +
                                 shell_quote(out), true);
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_EQ(run.out.find(f.password[0] ? f.password : "\x01"), std::string::npos) << "the password is not shown";

    // The same encryption, and no fault the peer tool finds.
    EXPECT_EQ(encryption_lines(out, f), encryption_lines(in, f));
    const auto check = run_command("qpdf --check" + qpdf_password(f) + " " + shell_quote(out), true);
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_NE(check.out.find("No syntax or stream encoding errors"), std::string::npos) << check.out;
    EXPECT_EQ(check.out.find("WARNING"), std::string::npos) << check.out;
    const auto lin = run_command("qpdf --check-linearization" + qpdf_password(f) + " " + shell_quote(out), true);
    EXPECT_EQ(lin.status, 0) << lin.out;
    EXPECT_NE(lin.out.find("no linearization errors"), std::string::npos) << lin.out;
    const auto full = run_command(shell_quote(cli_path()) + " check --full" + with_pw + " " + shell_quote(out), true);
    EXPECT_EQ(full.status, 0) << full.out;

    // What readers show: the text, and the first page.
    const bool owner = std::string(f.password) == "owner";
    const std::string upw = std::string(owner ? " -opw " : " -upw ") + shell_quote(f.password) + " ";
    const auto text_in = run_command("pdftotext" + upw + shell_quote(in) + " -");
    const auto text_out = run_command("pdftotext" + upw + shell_quote(out) + " -");
    EXPECT_EQ(text_out.status, 0);
    EXPECT_EQ(text_out.out, text_in.out);
    const auto png_in = run_command("pdftoppm -r 40 -f 1 -l 1 -png" + upw + shell_quote(in));
    const auto png_out = run_command("pdftoppm -r 40 -f 1 -l 1 -png" + upw + shell_quote(out));
    EXPECT_EQ(png_out.status, 0);
    EXPECT_FALSE(png_out.out.empty());
    EXPECT_TRUE(png_out.out == png_in.out) << "the first page renders otherwise";
  }
}

// A password missing or wrong: the message, exit status 1, and no output;
// the C interface keeps its message for a file that needs a password.
TEST(Encrypted, PasswordRefusals) {
  if (corpus_dir().empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  temp_dir dir;
  const std::string in = corpus_dir() + "/gs10-encrypted-rc4-128-userpw.pdf";
  const std::string out = dir.file("out.pdf"), wrong = dir.file("wrong");
  write_file(wrong, "not-the-password\n");
  const struct {
    std::string options, message;
  } cases[] = {
      {"", "quire: cannot linearize: a password is needed to open '" + in + "' (give it with --password-file)\n"},
      {" --password-file " + shell_quote(wrong), "quire: cannot linearize: the password given does not open '" + in + "'\n"},
  };
  for (const auto &c : cases) {
    const auto r = run_command(shell_quote(cli_path()) + " optimize" + c.options + " " + shell_quote(in) + " " +
                               shell_quote(out), true);
    EXPECT_EQ(r.status, 1) << c.options;
    EXPECT_EQ(r.out.substr(0, c.message.size()), c.message) << r.out;
    EXPECT_EQ(r.out.find("not-the-password"), std::string::npos);
    EXPECT_FALSE(fs::exists(out)) << c.options;
  }
  EXPECT_EQ(quire_optimize(in.c_str(), out.c_str()), 0);
  EXPECT_EQ(std::string(quire_last_error()), "encrypted PDFs are not supported \xE2\x80\x94 decrypt first: '" + in + "'");
  EXPECT_FALSE(fs::exists(out));
}

// The test seam: the same seed writes the same bytes, another seed or the
// system's random source other vectors; the plain parts of the file agree.
TEST(Encrypted, FixedVectorsForComparison) {
  if (corpus_dir().empty()) GTEST_SKIP() << "no corpus in ../shared/corpus";
  temp_dir dir;
  const std::string in = corpus_dir() + "/qpdf-encrypted-aes128-objstm-book.pdf";
  auto write = [&](std::uint64_t seed, const std::string &name) {
    quire::run_options o;
    o.fixed_iv_seed = seed;
    const std::string out = dir.file(name);
    EXPECT_TRUE(quire::optimize_file(in.c_str(), out.c_str(), o)) << quire_last_error();
    return read_file(out);
  };
  const std::string a = write(1, "a.pdf"), b = write(1, "b.pdf"), c = write(2, "c.pdf"), d = write(0, "d.pdf");
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(a == d);
  EXPECT_EQ(a.size(), c.size());
  EXPECT_EQ(a.size(), d.size());
}
