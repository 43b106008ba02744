// quire_optimize: one run, from the input file to the linearized output.
#include <exception>
#include <new>

#include "analyze/analyze_document.h"
#include "analyze/run_state.h"
#include "core/error.h"
#include "quire.h"
#include "write/file_layout.h"
#include "write/hint_stream.h"
#include "write/object_bodies.h"
#include "write/output_plan.h"
#include "write/page_groups.h"
#include "write/write_output.h"

namespace quire {

namespace {

// 'optimize_run()' - the stages in their order; each reads what the earlier
// ones left. A stage that fails has set its message. Everything the run
// holds is released when its state goes out of scope, on every path.
bool optimize_run(const char *input_path, const char *output_path) {
  run_state run;
  run.input_path = input_path;
  run.output_path = output_path;

  // Load, refuse encrypted input, table the objects, find the pages and
  // what each page uses.
  if (!analyze_document(run)) return false;

  // Classes, the plan of the output (order and numbers) and the text of
  // every input object.
  output_plan plan;
  {
    page_classes groups;
    if (!build_page_groups(run, groups)) return false;
    make_output_plan(run, groups, plan);
  }
  build_object_texts(run, plan);

  // The hint stream's offset is planned before the hint stream exists; the
  // rest of the layout needs its length.
  file_layout lay;
  plan_layout(run, plan, lay);
  if (!build_hint_stream(run, plan, lay.h0)) return false;
  if (!finish_layout(run, plan, lay)) return false;

  // The output is opened only now that everything is built.
  return write_output(output_path, plan, lay);
}

}  // namespace

}  // namespace quire

extern "C" QUIRE_API int quire_optimize(const char *input_path, const char *output_path) {
  const char *shown = input_path ? input_path : "";
  try {
    if (!quire::optimize_run(input_path, output_path)) return 0;
  } catch (const std::bad_alloc &) {
    quire::set_error("out of memory while processing '%s'", shown);
    return 0;
  } catch (...) {
    quire::set_error("internal error while processing '%s'", shown);
    return 0;
  }
  quire::clear_error();
  return 1;
}
