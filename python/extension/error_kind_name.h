// The name a Python caller sees for each kind of failure: the enumerator's
// own name, so that the module's QuireError.kind reads as the library's
// kinds do.
#pragma once

#include <string_view>

#include "core/error_kind.h"

namespace quire_python {

// 'error_kind_name()' - "encrypted_input" for error_kind::encrypted_input,
// and so on; a switch without default, so that a kind added without a name
// here is a warning.
constexpr const char *error_kind_name(quire::error_kind k) {
  using enum quire::error_kind;
  // The returned strings are literals, so the pointer stays valid for the whole run and
  // last_failure() can copy it into its std::string. Each text is typed by hand beside its
  // enumerator: every_kind_named() proves only that the names are non-empty and distinct, so a
  // misspelt but unique name would still compile and reach Python callers.
  switch (k) {
    case none: return "none";
    case check_no_path: return "check_no_path";
    case cannot_stat: return "cannot_stat";
    case file_too_small: return "file_too_small";
    case cannot_open: return "cannot_open";
    case no_pdf_header: return "no_pdf_header";
    case no_object_header: return "no_object_header";
    case no_linearization_dict: return "no_linearization_dict";
    case linearized_key_missing: return "linearized_key_missing";
    case linearized_version_invalid: return "linearized_version_invalid";
    case l_key_missing: return "l_key_missing";
    case l_mismatch: return "l_mismatch";
    case h_key_missing: return "h_key_missing";
    case h_not_array: return "h_not_array";
    case h_array_invalid: return "h_array_invalid";
    case o_key_missing: return "o_key_missing";
    case o_value_invalid: return "o_value_invalid";
    case e_key_missing: return "e_key_missing";
    case e_value_invalid: return "e_value_invalid";
    case n_key_missing: return "n_key_missing";
    case n_value_invalid: return "n_value_invalid";
    case t_key_missing: return "t_key_missing";
    case t_value_invalid: return "t_value_invalid";
    case check_fault: return "check_fault";
    case optimize_no_path: return "optimize_no_path";
    case cannot_open_input: return "cannot_open_input";
    case cannot_seek_input: return "cannot_seek_input";
    case cannot_size_input: return "cannot_size_input";
    case out_of_memory_reading: return "out_of_memory_reading";
    case read_error: return "read_error";
    case encrypted_input: return "encrypted_input";
    case password_needed: return "password_needed";
    case wrong_password: return "wrong_password";
    case unsupported_security_handler: return "unsupported_security_handler";
    case unreadable_encryption: return "unreadable_encryption";
    case signed_input: return "signed_input";
    case no_objects: return "no_objects";
    case inline_page_kids: return "inline_page_kids";
    case no_pages: return "no_pages";
    case unreadable_pages: return "unreadable_pages";
    case no_catalog: return "no_catalog";
    case no_page_tree_root: return "no_page_tree_root";
    case object_numbers_out_of_range: return "object_numbers_out_of_range";
    case hint_stream_compression: return "hint_stream_compression";
    case output_too_large: return "output_too_large";
    case cannot_open_output: return "cannot_open_output";
    case output_link_loop: return "output_link_loop";
    case output_not_regular: return "output_not_regular";
    case cannot_write_output: return "cannot_write_output";
    case out_of_memory: return "out_of_memory";
    case optimize_fault: return "optimize_fault";
  }
  // Reached when k matches no case. The empty string doubles as the mark of a missing name, which
  // every_kind_named() looks for, so no kind may be given "" as its name.
  return "";
}

// 'every_kind_named()' - every kind has a name of its own.
consteval bool every_kind_named() {
  // Walks the numeric values from 0 up to error_kind_count - 1, so a value in that range without a
  // case fails the check as well.
  for (std::size_t i = 0; i < quire::error_kind_count; ++i) {
    // The string_view makes the == below compare characters; two plain const char pointers would
    // compare addresses instead.
    const std::string_view name = error_kind_name(static_cast<quire::error_kind>(i));
    if (name.empty()) return false;
    // Comparing only with smaller values meets each pair once: i = 0 compares nothing, i = 3
    // compares with 0, 1 and 2. A name pasted twice is found when i reaches the larger of the two
    // values.
    for (std::size_t j = 0; j < i; ++j)
      if (name == error_kind_name(static_cast<quire::error_kind>(j))) return false;
  }
  return true;
}
// Evaluated while compiling, so a forgotten or repeated name stops the build even where the switch
// warning is turned off, and nothing is left to run when the module loads.
static_assert(every_kind_named(), "every error_kind needs a distinct name in error_kind_name()");

}  // namespace quire_python
