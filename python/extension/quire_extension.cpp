// quire._quire: the library's internal runs for the Python package, with
// every choice the command has. The C interface stays as it is (it runs
// with the defaults): this module links the library's code itself.
//
// Each call releases the interpreter's lock while the library works, and
// holds a lock of its own instead, since the library serves one caller at a
// time (its error text and its codec tables are process-wide): calls from
// several threads take turns, and other Python threads run meanwhile.
// Parallel work is done by processes (quire.optimize_many).
//
// The functions answer plain values (tuples, dicts); the package's Python
// side turns them into its result classes and exceptions.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <mutex>
#include <string>
#include <vector>

#include "check/check_fault.h"
#include "check/full_check.h"
#include "core/error.h"
#include "core/run_options.h"
#include "error_kind_name.h"
#include "optimize.h"
#include "quire.h"
#include "write/output_hooks.h"

namespace py = pybind11;

namespace quire_python {

namespace {

std::mutex library_lock;

// What a failed call left: its kind's name, its message and errno.
struct failure {
  std::string kind;
  std::string message;
  int error_number = 0;
};

failure last_failure() {
  return {error_kind_name(quire::last_error_kind()), quire_last_error(), quire::last_error_errno()};
}

py::object failure_tuple(const failure &f) {
  return py::make_tuple(f.kind, py::bytes(f.message), f.error_number);
}

quire::object_stream_mode object_stream_mode_of(const std::string &mode) {
  if (mode == "auto") return quire::object_stream_mode::automatic;
  if (mode == "always") return quire::object_stream_mode::always;
  if (mode == "never") return quire::object_stream_mode::never;
  throw py::value_error("object_streams is 'auto', 'always' or 'never', not '" + mode + "'");
}

quire::page_tree_shape page_tree_shape_of(const std::string &shape) {
  if (shape == "balanced") return quire::page_tree_shape::balanced;
  if (shape == "flat") return quire::page_tree_shape::flat;
  throw py::value_error("page_tree is 'balanced' or 'flat', not '" + shape + "'");
}

// 'optimize()' - (None, report) on success, where report is a dict of what
// the run did; (failure, None) when the file could not be linearized.
py::tuple optimize(const std::string &src, const std::string &dst, const std::string &object_streams,
                   const std::string &page_tree, bool compress_streams, bool allow_signed,
                   bool replace_unreadable_pages) {
  quire::run_options options;
  options.object_streams = object_stream_mode_of(object_streams);
  options.page_tree = page_tree_shape_of(page_tree);
  options.compress_streams = compress_streams;
  options.allow_signed = allow_signed;
  options.replace_unreadable_pages = replace_unreadable_pages;

  quire::run_report report;
  bool ok = false;
  std::uint64_t bytes_out = 0;
  failure f;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> one_caller(library_lock);
    ok = quire::optimize_file(src.c_str(), dst.c_str(), options, &report);
    if (ok)
      bytes_out = quire::last_output_account().bytes;
    else
      f = last_failure();
  }
  if (!ok) return py::make_tuple(failure_tuple(f), py::none());
  py::dict d;
  d["page_count"] = report.page_count;
  d["replaced_pages"] = report.replaced_pages;
  d["signatures_invalidated"] = report.signatures_invalidated;
  d["bytes_out"] = bytes_out;
  return py::make_tuple(py::none(), d);
}

// 'check()' - (True, None) when the file is linearized, (False, failure)
// when it is not.
py::tuple check(const std::string &path) {
  bool linearized = false;
  failure f;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> one_caller(library_lock);
    linearized = quire_check(path.c_str()) == 1;
    if (!linearized) f = last_failure();
  }
  return py::make_tuple(linearized, linearized ? py::none() : failure_tuple(f));
}

// 'check_full()' - (linearized, failure or None, findings), each finding a
// tuple (grade, what, object, offset, table, entry) with None for what it
// does not concern.
py::tuple check_full(const std::string &path) {
  quire::full_check_result result;
  failure f;
  {
    py::gil_scoped_release unlocked;
    std::lock_guard<std::mutex> one_caller(library_lock);
    result = quire::check_file_full(path.c_str());
    if (!result.linearized) f = last_failure();
  }
  auto number = [](std::int64_t v) -> py::object { return v < 0 ? py::object(py::none()) : py::object(py::int_(v)); };
  py::list findings;
  for (const quire::check_fault &x : result.faults) {
    findings.append(py::make_tuple(x.grade == quire::fault_grade::error ? "error" : "deviation",
                                   py::bytes(x.what), number(x.object), number(x.offset),
                                   x.table == quire::hint_table::none ? py::object(py::none())
                                                                      : py::str(quire::hint_table_name(x.table)),
                                   number(x.entry)));
  }
  return py::make_tuple(result.linearized, result.linearized ? py::none() : failure_tuple(f), findings);
}

}  // namespace

}  // namespace quire_python

PYBIND11_MODULE(_quire, m) {
  m.doc() = "The quire library's runs, for the quire package (use the package, not this module)";
  m.def("optimize", &quire_python::optimize, py::arg("src"), py::arg("dst"), py::arg("object_streams"),
        py::arg("page_tree"), py::arg("compress_streams"), py::arg("allow_signed"),
        py::arg("replace_unreadable_pages"));
  m.def("check", &quire_python::check, py::arg("path"));
  m.def("check_full", &quire_python::check_full, py::arg("path"));
}
