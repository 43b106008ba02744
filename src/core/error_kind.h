// The kinds of failure of the quire_ family and the message format of each.
//
// This table is the one list of messages: the library formats its error text
// from it, the command chooses its advice by kind, and the fuzz targets and
// the hostile tests judge a message against its kind's format. A message is
// reworded here, and only here; its kind, and what follows from it, stays.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>

namespace quire {

enum class error_kind : std::uint8_t {
  none,  // no failure since the text was last cleared

  // quire_check
  check_no_path,
  cannot_stat,
  file_too_small,
  cannot_open,
  no_pdf_header,
  no_object_header,
  no_linearization_dict,
  linearized_key_missing,
  linearized_version_invalid,
  l_key_missing,
  l_mismatch,
  h_key_missing,
  h_not_array,
  h_array_invalid,
  o_key_missing,
  o_value_invalid,
  e_key_missing,
  e_value_invalid,
  n_key_missing,
  n_value_invalid,
  t_key_missing,
  t_value_invalid,
  check_fault,  // the catch-all of a fault nobody foresaw

  // quire_optimize
  optimize_no_path,
  cannot_open_input,
  cannot_seek_input,
  cannot_size_input,
  out_of_memory_reading,
  read_error,
  encrypted_input,         // a password is needed, and the caller takes none (the C interface)
  password_needed,         // a password is needed, and the caller (the command) takes one
  wrong_password,          // the password given opens it neither as user nor as owner
  unsupported_security_handler,
  unreadable_encryption,   // its encryption dictionary is damaged or of a kind not read
  signed_input,
  no_objects,
  inline_page_kids,
  no_pages,
  unreadable_pages,
  no_catalog,
  no_page_tree_root,
  object_numbers_out_of_range,
  hint_stream_compression,
  output_too_large,
  cannot_open_output,
  output_link_loop,    // the output path is a loop of symbolic links
  output_not_regular,  // replacing only (the command's --in-place): not a regular file
  cannot_write_output,
  out_of_memory,
  optimize_fault,  // the catch-all of a fault nobody foresaw
};

// Which call leaves a kind's message.
enum class error_source : std::uint8_t { none, check, optimize };

// One row: the kind, the call that leaves it, and the printf format of its
// message (a percent sign meant literally is written doubled; paths are
// "%s", numbers "%ld", a page count "%d").
struct error_format {
  error_kind kind;
  error_source source;
  const char *format;
};

// Indexed by kind: the row of kind k is error_formats[k].
inline constexpr error_format error_formats[] = {
    {error_kind::none, error_source::none, ""},

    {error_kind::check_no_path, error_source::check, "input_path is NULL or empty"},
    {error_kind::cannot_stat, error_source::check, "cannot stat '%s'"},
    {error_kind::file_too_small, error_source::check, "file '%s' is too small (%ld bytes)"},
    {error_kind::cannot_open, error_source::check, "cannot open '%s'"},
    {error_kind::no_pdf_header, error_source::check, "file does not start with %%PDF-"},
    {error_kind::no_object_header, error_source::check, "no object header found in first 1024 bytes"},
    {error_kind::no_linearization_dict, error_source::check, "linearization dictionary not found in first object"},
    {error_kind::linearized_key_missing, error_source::check, "/Linearized key missing in first object dictionary"},
    {error_kind::linearized_version_invalid, error_source::check, "invalid /Linearized version value"},
    {error_kind::l_key_missing, error_source::check, "/L key missing in linearization dictionary"},
    {error_kind::l_mismatch, error_source::check, "/L mismatch: declared %ld vs actual %ld"},
    {error_kind::h_key_missing, error_source::check, "/H key missing in linearization dictionary"},
    {error_kind::h_not_array, error_source::check, "/H value is not an array"},
    {error_kind::h_array_invalid, error_source::check, "/H array does not contain valid offset and length"},
    {error_kind::o_key_missing, error_source::check, "/O key missing in linearization dictionary"},
    {error_kind::o_value_invalid, error_source::check, "/O value invalid"},
    {error_kind::e_key_missing, error_source::check, "/E key missing in linearization dictionary"},
    {error_kind::e_value_invalid, error_source::check, "/E value invalid (%ld)"},
    {error_kind::n_key_missing, error_source::check, "/N key missing in linearization dictionary"},
    {error_kind::n_value_invalid, error_source::check, "/N value invalid (%ld)"},
    {error_kind::t_key_missing, error_source::check, "/T key missing in linearization dictionary"},
    {error_kind::t_value_invalid, error_source::check, "/T value invalid (%ld)"},
    {error_kind::check_fault, error_source::check, "unexpected failure while checking '%s'"},

    {error_kind::optimize_no_path, error_source::optimize, "input_path or output_path is NULL/empty"},
    {error_kind::cannot_open_input, error_source::optimize, "cannot open file '%s'"},
    {error_kind::cannot_seek_input, error_source::optimize, "failed to seek in '%s'"},
    {error_kind::cannot_size_input, error_source::optimize, "failed to read length of '%s'"},
    {error_kind::out_of_memory_reading, error_source::optimize, "out of memory reading '%s'"},
    {error_kind::read_error, error_source::optimize, "read error on '%s'"},
    {error_kind::encrypted_input, error_source::optimize,
     "encrypted PDFs are not supported \xE2\x80\x94 decrypt first: '%s'"},
    {error_kind::password_needed, error_source::optimize,
     "a password is needed to open '%s' (give it with --password-file)"},
    {error_kind::wrong_password, error_source::optimize, "the password given does not open '%s'"},
    {error_kind::unsupported_security_handler, error_source::optimize,
     "the security handler /%s of '%s' is not supported"},
    {error_kind::unreadable_encryption, error_source::optimize, "the encryption of '%s' cannot be read: %s"},
    {error_kind::signed_input, error_source::optimize,
     "signed PDFs are not rewritten \xE2\x80\x94 linearizing would invalidate their signatures: '%s'"},
    {error_kind::no_objects, error_source::optimize, "no valid PDF objects found in '%s'"},
    {error_kind::inline_page_kids, error_source::optimize,
     "page tree uses inline page dictionaries in /Kids \xE2\x80\x94 pages must be indirect objects ('%s')"},
    {error_kind::no_pages, error_source::optimize, "failed to find valid pages in '%s' (found %d)"},
    {error_kind::unreadable_pages, error_source::optimize, "%d of %d pages cannot be read in '%s'"},
    {error_kind::no_catalog, error_source::optimize, "no document catalog found in '%s'"},
    {error_kind::no_page_tree_root, error_source::optimize, "no page tree root found in '%s'"},
    {error_kind::object_numbers_out_of_range, error_source::optimize, "object numbers out of range (max %ld) in '%s'"},
    {error_kind::hint_stream_compression, error_source::optimize, "failed to compress linearization hint stream"},
    {error_kind::output_too_large, error_source::optimize, "output too large for a linearized file ('%s')"},
    {error_kind::cannot_open_output, error_source::optimize, "cannot open '%s' for writing"},
    {error_kind::output_link_loop, error_source::optimize, "cannot open '%s' for writing: %s"},
    {error_kind::output_not_regular, error_source::optimize, "cannot replace '%s': it is not a regular file"},
    {error_kind::cannot_write_output, error_source::optimize, "cannot write '%s'"},
    {error_kind::out_of_memory, error_source::optimize, "out of memory while processing '%s'"},
    {error_kind::optimize_fault, error_source::optimize, "internal error while processing '%s'"},
};

inline constexpr std::size_t error_kind_count = std::size(error_formats);

// 'error_row()' - the row of a kind.
constexpr const error_format &error_row(error_kind k) { return error_formats[static_cast<std::size_t>(k)]; }

// 'rows_in_kind_order()' - each row stands at its kind's index, and the last
// kind has a row.
consteval bool rows_in_kind_order() {
  for (std::size_t i = 0; i < error_kind_count; ++i)
    if (static_cast<std::size_t>(error_formats[i].kind) != i) return false;
  return error_formats[error_kind_count - 1].kind == error_kind::optimize_fault;
}
static_assert(rows_in_kind_order(), "error_formats must hold one row per kind, in the order of error_kind");

}  // namespace quire
