// The command's advice after a failure, chosen by the kind of the library's
// message.
#include <gtest/gtest.h>

#include <string>

#include "core/error_kind.h"
#include "report.h"

using quire::error_kind;

namespace {

constexpr const char *fault = "this is a fault in quire; please report it, with the file if you can";

// The kinds that get advice, with the advice the command gave them when it
// chose by the message's first words (and the two kinds added since, whose
// advice names the option that lets the run go on); every other kind gets
// none. Since every regular input is mapped, "out of memory reading" means a
// file that could not be mapped (for want of address space) nor read into
// memory, and its advice says so.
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
    {error_kind::read_error, "check that the file can be read"},
    {error_kind::no_objects, "the file is not a PDF file, or is too damaged to read"},
    {error_kind::no_pages, "the file's page tree is missing or damaged"},
    {error_kind::no_catalog, "the file's document catalog is missing or damaged"},
    {error_kind::unreadable_pages, "--replace-unreadable-pages writes an empty page in the place of each"},
    {error_kind::signed_input, "--allow-signed writes it anyway, with signatures that are no longer valid"},
    {error_kind::no_page_tree_root, "the file's page tree is missing or damaged"},
    {error_kind::object_numbers_out_of_range, "quire handles object numbers up to 8388607 only"},
    {error_kind::hint_stream_compression, "this is a fault in quire; please report it"},
    {error_kind::output_too_large, "quire writes files of less than 10^10 bytes only"},
    {error_kind::cannot_open_output, "check that the folder exists and can be written to"},
    {error_kind::output_not_regular,
     "--in-place replaces regular files only; 'quire optimize IN OUT' writes to a pipe or a device"},
    {error_kind::cannot_write_output, "check the free space on the disk"},
    {error_kind::out_of_memory, "the file needs more memory than is free; free memory or use fewer jobs (-j)"},
    {error_kind::optimize_fault, fault},
};

}  // namespace

TEST(Advice, EachKindGetsTheAdviceItGotByItsWords) {
  for (const quire::error_format &row : quire::error_formats) {
    SCOPED_TRACE(row.format);
    std::string expected;
    for (const advised &a : advised_kinds)
      if (a.kind == row.kind) expected = a.advice;
    EXPECT_EQ(quire_cli::advice(row.kind, false), expected);
    EXPECT_EQ(quire_cli::advice(row.kind, true), fault) << "a crashed worker is a fault, whatever the kind";
  }
}
