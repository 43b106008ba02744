// The command's advice after a failure, chosen by the kind of the library's
// message, and for the failures the system reports by its reason; the sizes
// of the summary.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "core/error_kind.h"
#include "failure_note.h"
#include "report.h"

using quire::error_kind;

namespace {

constexpr const char *fault = "this is a fault in quire; please report it, with the file if you can";

// The kinds that get advice whatever the system's reason; every other kind
// gets none here (what to do about a file that cannot be read or written
// depends on the reason: the failure's note says it). The two kinds of a run
// that an option lets through get advice that names the option. Since every regular
// input is mapped, "out of memory reading" means a file that could not be
// mapped (for want of address space) nor read into memory, and its advice
// says so.
struct advised {
  error_kind kind;
  const char *advice;
};
constexpr advised advised_kinds[] = {
    {error_kind::check_fault, fault},
    {error_kind::cannot_seek_input, "the input must be a regular file"},
    {error_kind::cannot_size_input, "the input must be a regular file"},
    {error_kind::out_of_memory_reading,
     "the file fits neither the address space nor the memory; raise the address-space limit (ulimit -v)"},
    {error_kind::no_pages, "the file's page tree is missing or damaged"},
    {error_kind::no_catalog, "the file's document catalog is missing or damaged"},
    {error_kind::unreadable_pages, "'quire optimize --replace-unreadable-pages' writes an empty page in the place of each"},
    {error_kind::signed_input, "'quire optimize --allow-signed' writes it anyway, with signatures that are no longer valid"},
    {error_kind::no_page_tree_root, "the file's page tree is missing or damaged"},
    {error_kind::object_numbers_out_of_range, "quire handles object numbers up to 8388607 only"},
    {error_kind::hint_stream_compression, "this is a fault in quire; please report it"},
    {error_kind::output_too_large, "quire writes files of less than 10^10 bytes only"},
    {error_kind::output_not_regular,
     "--in-place replaces regular files only; 'quire optimize IN OUT' writes to a pipe or a device"},
    {error_kind::encrypted_input,
     "'qpdf --decrypt IN OUT' (with --password=PASSWORD when it has one) writes a decrypted copy OUT to linearize"},
    {error_kind::password_needed,
     "put the user or the owner password in a file (or pipe it) and give it with --password-file FILE ('-' for "
     "standard input)"},
    {error_kind::wrong_password,
     "the password file must hold the user or the owner password alone (a line end after it is dropped)"},
    {error_kind::unsupported_security_handler,
     "quire reads the standard security handler only (password encryption); files encrypted for certificates must "
     "be decrypted by their own software first"},
    {error_kind::unreadable_encryption, "the file's encryption is damaged; a viewer may not open it either"},
    {error_kind::out_of_memory, "the file needs more memory than is free; free memory or use fewer jobs (-j)"},
    {error_kind::optimize_fault, fault},
};

}  // namespace

TEST(Advice, EachKindGetsItsAdvice) {
  for (const quire::error_format &row : quire::error_formats) {
    SCOPED_TRACE(row.format);
    std::string expected;
    for (const advised &a : advised_kinds)
      if (a.kind == row.kind) expected = a.advice;
    EXPECT_EQ(quire_cli::advice(row.kind, false), expected);
    EXPECT_EQ(quire_cli::advice(row.kind, true), fault) << "a crashed worker is a fault, whatever the kind";
  }
}

// What to do after a failure to write depends on the system's reason: free
// space only for a full disk, never for a refused rename or a file-size
// limit. The output path names no folder here, so only the reason counts.
TEST(Advice, AWriteFailureIsAdvisedByTheSystemsReason) {
  struct reason_case {
    error_kind kind;
    int sys_errno;
    std::string note;
  };
  const std::string sticky =
      "; replacing a file needs the right to write its folder (and in a folder such as /tmp, whose sticky bit is "
      "set, to own the file)";
  const reason_case cases[] = {
      {error_kind::cannot_write_output, ENOSPC, "No space left on device; free space on the disk"},
      {error_kind::cannot_write_output, EDQUOT, "Disk quota exceeded; free space within your quota"},
      {error_kind::cannot_write_output, EFBIG,
       "File too large; the output exceeds this process's file-size limit (ulimit -f) or the file system's"},
      {error_kind::cannot_write_output, EPERM, "Operation not permitted" + sticky},
      {error_kind::cannot_write_output, EACCES, "Permission denied" + sticky},
      {error_kind::cannot_write_output, EIO, "Input/output error"},
      {error_kind::cannot_write_output, 0, ""},
      {error_kind::cannot_open_output, EACCES, "Permission denied; check that the folder 'no-such-folder' can be "
                                               "written to"},
      {error_kind::cannot_open_output, EROFS, "Read-only file system"},
      {error_kind::cannot_open_output, ENOENT, "the folder 'no-such-folder' does not exist"},
  };
  for (const reason_case &c : cases) {
    SCOPED_TRACE(c.note);
    const std::string out = "no-such-folder/out.pdf";
    EXPECT_EQ(quire_cli::failure_note({"in.pdf", out, "in.pdf", out, c.kind, c.sys_errno}), c.note);
    EXPECT_EQ(quire_cli::failure_note({"in.pdf", out, "in.pdf", out, c.kind, c.sys_errno}).find("free space") !=
                  std::string::npos,
              c.sys_errno == ENOSPC || c.sys_errno == EDQUOT);
  }
}

TEST(Summary, SizesInBinaryUnits) {
  struct size_case {
    std::int64_t bytes;
    const char *shown;
  };
  const size_case cases[] = {
      {0, "0 bytes"},
      {1, "1 byte"},
      {1023, "1023 bytes"},
      {1024, "1.0 KiB"},
      {1536, "1.5 KiB"},
      {1048575, "1.0 MiB"},  // 1023.999 KiB would round to "1024.0 KiB"
      {124129365, "118.4 MiB"},
      {152651913, "145.6 MiB"},
      {10000000000, "9.3 GiB"},
      {INT64_MAX, "8.0 EiB"},
  };
  for (const size_case &c : cases) EXPECT_EQ(quire_cli::human_size(c.bytes), c.shown) << c.bytes;
}
