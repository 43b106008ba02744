// The analysis stages of a run, in their fixed order. Each stage reads what
// the earlier ones left in the run's state; the first failure ends the run.
#include "analyze/analyze_document.h"

#include <new>
#include <string_view>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "analyze/catalog_reach.h"
#include "analyze/choose_definitions.h"
#include "analyze/detect_encryption.h"
#include "analyze/expand_object_streams.h"
#include "analyze/input_encryption.h"
#include "analyze/load_input.h"
#include "analyze/old_linearization.h"
#include "analyze/page_attribution.h"
#include "analyze/page_tree.h"
#include "analyze/signatures.h"
#include "core/error.h"
#include "xref/read_xref.h"

namespace quire {

namespace {

// 'ends_cut_short()' - whether the file lacks an end-of-file marker in its
// last KiB: the end of a file that was cut off (a download broken off, a copy
// that ran out of space). Writers end every revision with one, and bytes a
// transfer added after it stay well below a KiB.
bool ends_cut_short(const unsigned char *input, std::int64_t len) {
  constexpr std::string_view marker = "%%EOF";
  const std::int64_t from = len > 1024 ? len - 1024 : 0;
  const std::string_view tail(reinterpret_cast<const char *>(input) + from, static_cast<std::size_t>(len - from));
  return tail.find(marker) == std::string_view::npos;
}

// The trailers of inputs of this size or more are read for encryption on a
// thread of their own, beside the object scan.
constexpr std::int64_t background_scan_size = std::int64_t{1} << 20;

// 'encryption_check' - trailer_encrypted over the input, started at once:
// on a thread of its own for a large input (when one can be started), else
// right here. The thread is always joined before the check goes away.
class encryption_check {
 public:
  encryption_check(const unsigned char *input, std::int64_t len) {
    if (len >= background_scan_size) {
      try {
        worker_ = std::thread([this, input, len] { encrypted_ = trailer_encrypted(input, len); });
        return;
      } catch (const std::system_error &) {  // no thread to be had: scan here
      }
    }
    encrypted_ = trailer_encrypted(input, len);
  }
  ~encryption_check() { wait(); }
  encryption_check(const encryption_check &) = delete;
  encryption_check &operator=(const encryption_check &) = delete;

  // 'result()' - whether the input is encrypted, once the scan is done.
  bool result() {
    wait();
    return encrypted_;
  }

 private:
  void wait() {
    if (worker_.joinable()) worker_.join();
  }

  std::thread worker_;
  bool encrypted_ = false;
};

// 'fail()' - release the run's holdings, then set the message (of a kind
// whose format takes the input path).
bool fail(run_state &run, error_call<const char *> kind) {
  release_run(run);
  set_error(kind, run.input_path);
  return false;
}

// 'analyze_stages()' - the stages themselves; may throw std::bad_alloc.
bool analyze_stages(run_state &run) {
  // Argument check.
  if (!run.input_path || !run.input_path[0] || !run.output_path || !run.output_path[0]) {
    set_error(error_kind::optimize_no_path);
    return false;
  }

  // The input, whole. Encryption is told while the objects are scanned: when
  // a trailer says so (on a large input, read beside the object scan), or a
  // cross-reference stream among the objects does. An encrypted input is
  // opened and decrypted before anything else reads its objects, or refused
  // before anything else can fail.
  if (!load_input(run)) return false;
  encryption_check encryption(run.input_buf.get(), run.input_len);

  // The object table: object streams expanded, one entry per object number.
  run.table = scan_objects(run.input_buf.get(), run.input_len);
  const bool encrypted = encryption.result() || xref_stream_encrypted(run.table);
  {
    const xref_data xref = read_file_xref(run.input_buf.get(), run.input_len);
    if (encrypted && !decrypt_input(run, run.input_buf.get(), run.input_len, xref)) {
      release_run(run);  // the message is set
      return false;
    }
    run.had_compressed_objects = expand_object_streams(run.table);
    // One definition per number: the cross-reference data's where it is
    // right, the scan's last elsewhere.
    chosen_definitions chosen = choose_definitions(run.table, run.input_buf.get(), run.input_len, xref);
    run.free_numbers = std::move(chosen.free_numbers);
    // What was repaired, for the caller to say.
    if (xref.sections.empty())
      run.report.xref = xref_repair::missing;
    else if (!xref.chain_complete || chosen.wrong_entries)
      run.report.xref = xref_repair::broken;
    if (run.report.xref != xref_repair::none) run.report.scanned_objects = chosen.scanned;
    run.report.cut_short = ends_cut_short(run.input_buf.get(), run.input_len);
    if (!xref.sections.empty() && xref.sections.front().dict_pos >= 0) {
      run.trailer_pos = xref.sections.front().dict_pos;
      run.trailer_len = xref.sections.front().dict_len;
    }
  }
  if (run.table.entries.empty()) return fail(run, error_kind::no_objects);
  obj_list_index(run.table);
  mark_old_linearization(run.table, run.input_buf.get(), run.input_len);

  // The catalog; a signed document is refused unless the caller allows it.
  run.catalog_entry = find_catalog(run.table, run.input_buf.get(), run.input_len,
                                   run.trailer_pos >= 0 ? run.input_buf.get() + run.trailer_pos : nullptr,
                                   run.trailer_len);
  if (holds_signature(run)) {
    if (!run.options.allow_signed) return fail(run, error_kind::signed_input);
    run.report.signatures_invalidated = true;
  }

  // Page tree, page indexes.
  if (!build_page_list(run)) {
    release_run(run);  // the message is set; the path it names is the caller's
    return false;
  }

  // Which pages use each object, and what the catalog's entries reach.
  run.refs = make_reference_memo(run.table);
  attribute_pages(run.table, run.page_list, run.page_count, run.refs);
  run.reach = walk_catalog_entries(run.table, run.catalog_entry, run.refs);
  return true;
}

}  // namespace

// 'release_run()' - free everything the run holds.
void release_run(run_state &run) {
  run.reach = {};
  run.refs = {};
  run.catalog_entry = nullptr;
  run.pages_root = nullptr;
  run.page_list = {};
  run.page_count = 0;
  run.table = {};
  run.encryption = {};
  run.free_numbers = {};
  run.trailer_pos = -1;
  run.trailer_len = 0;
  run.input_buf.reset();
  run.input_len = 0;
}

// 'analyze_document()' - the analysis stages; heap exhaustion fails the run.
bool analyze_document(run_state &run) {
  try {
    return analyze_stages(run);
  } catch (const std::bad_alloc &) {
  } catch (const std::length_error &) {  // a size beyond what a container can hold
  }
  release_run(run);
  set_error(error_kind::out_of_memory, run.input_path);
  return false;
}

}  // namespace quire
