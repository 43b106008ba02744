// Jobs of the quire command and the worker processes that run them.
//
// The library keeps process-wide state and serves one call at a time, so
// files are processed in parallel by worker processes, never by threads. A
// worker that crashes on a file costs that file only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "check/check_fault.h"
#include "core/error_kind.h"
#include "core/run_options.h"

namespace quire_cli {

enum class job_kind { check, check_full, optimize };

// One file to check, or one file to linearize into output (which may be the
// input itself). "-" as input is standard input, as output standard output
// (standard_streams.h).
struct job {
  job_kind kind = job_kind::check;
  std::string input;
  std::string output;
  quire::run_options options;  // optimize: the library's choices
  bool skip_linearized = false;  // optimize: leave a file that passes the check as it is
  bool strict = false;         // check_full: deviations fail the file too
};

struct job_result {
  bool ok = false;
  std::string message;         // the library's message when !ok
  quire::error_kind kind{};    // its kind (none when ok)
  std::int64_t bytes_in = 0;   // size of the input before the call
  std::int64_t bytes_out = 0;  // bytes written, after a successful optimize
  std::string notes;           // after a successful optimize: lines on what the run gave up and what a
                               // replaced file did not keep; after a failure: its cause and what to do
                               // (failure_note.h)
  std::vector<std::string> repaired;  // after a successful optimize: the damage repaired (run_notes.h)
  bool skipped = false;        // optimize: ok, and left as it was, being linearized already
  bool crashed = false;        // the worker stopped before it reported
  // check_full: whether the header check passed (ok then also says that no
  // error was found, nor a deviation with strict), and what was found.
  bool linearized = false;
  std::vector<quire::check_fault> faults;
};

// 'run_job()' - does one job in this process, with the library.
job_result run_job(const job &j);

// 'run_jobs()' - runs every job in up to `workers` worker processes (a
// single job runs in this process). Workers end when this process does
// (signal_cleanup.h).
// `on_result` is called in the parent for each job, in the order of `jobs`,
// as soon as that job and all before it are finished; `on_progress` is called
// with the number of finished jobs each time one finishes.
void run_jobs(const std::vector<job> &jobs, int workers,
              const std::function<void(std::size_t, const job_result &)> &on_result,
              const std::function<void(std::size_t)> &on_progress);

}  // namespace quire_cli
