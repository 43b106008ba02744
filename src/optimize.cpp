// quire_optimize: one run, from the input file to the linearized output.
#include <exception>
#include <new>

#include "optimize.h"

#include "analyze/analyze_document.h"
#include "analyze/merge_resources.h"
#include "analyze/run_state.h"
#include "core/error.h"
#include "quire.h"
#include "write/encrypt_output.h"
#include "write/file_layout.h"
#include "write/hint_stream.h"
#include "write/object_bodies.h"
#include "write/object_streams.h"
#include "write/output_plan.h"
#include "write/page_groups.h"
#include "write/output_target.h"
#include "write/stream_compression.h"
#include "write/write_output.h"

namespace quire {

namespace {

// 'optimize_run()' - the stages in their order; each reads what the earlier
// ones left. A stage that fails has set its message. Everything the run
// holds is released when its state goes out of scope, on every path.
bool optimize_run(const char *input_path, const char *output_path, const run_options &options,
                  run_report &report) {
  run_state run;
  run.input_path = input_path;
  run.output_path = output_path;
  run.options = options;

  // Nothing but a regular file is replaced when only that is asked for; the
  // input (perhaps the same pipe) is not opened then.
  if (options.regular_output_only && output_path && *output_path && !output_is_replaceable(output_path)) {
    set_error(error_kind::output_not_regular, output_path);
    return false;
  }

  // Load, refuse encrypted input, table the objects, find the pages and
  // what each page uses.
  if (!analyze_document(run)) return false;
  // The compact layout writes the pages' identical resource dictionaries
  // once.
  if (uses_object_streams(run)) merge_identical_resources(run);

  // Classes, the plan of the output (order and numbers) and the text of
  // every input object.
  output_plan plan;
  {
    page_classes groups;
    if (!build_page_groups(run, groups)) return false;
    make_output_plan(run, groups, plan);
  }
  build_object_texts(run, plan);
  compress_unfiltered_streams(run, plan);
  build_object_streams(plan);
  if (!encrypt_output(run, plan)) return false;

  // The hint stream's offset is planned before the hint stream exists; the
  // rest of the layout needs its length. Tables that the plan of the layout
  // needed are placed at that offset rather than built again.
  file_layout lay;
  plan_layout(run, plan, lay);
  if (!build_hint_stream(run, plan, lay.h0, &lay.hints)) return false;
  if (!finish_layout(run, plan, lay)) return false;

  // The output is opened only now that everything is built. A new file
  // gets the input's permission bits, as a copy would.
  if (!write_output(output_path, plan, lay, run.input_mode, options.sync)) return false;
  report = run.report;
  report.page_count = run.page_count;
  return true;
}

}  // namespace

bool optimize_file(const char *input_path, const char *output_path, const run_options &options,
                   run_report *report) {
  const char *shown = input_path ? input_path : "";
  run_report told;
  try {
    if (!optimize_run(input_path, output_path, options, told)) return false;
  } catch (const std::bad_alloc &) {
    set_error(error_kind::out_of_memory, shown);
    return false;
  } catch (...) {
    set_error(error_kind::optimize_fault, shown);
    return false;
  }
  clear_error();
  if (report) *report = told;
  return true;
}

}  // namespace quire

extern "C" QUIRE_API int quire_optimize(const char *input_path, const char *output_path) {
  return quire::optimize_file(input_path, output_path, quire::run_options{}) ? 1 : 0;
}
