/*
 * Builds PDF text by appending to one string and runs the analysis over it. Bytes held in a string
 * go through a temporary file to the path-based run, which returns the run state together with the
 * message left in g_err; the accessors then read that state. The object scan alone works straight
 * on the bytes, without a file.
 */
#include "pdf_fixture.h"

#include "analyze/analyze_document.h"
#include "analyze/obj_table.h"
#include "core/error.h"

namespace quire_test {

pdf_builder &pdf_builder::obj(long num, const std::string &body) {
  bytes += std::to_string(num) + " 0 obj\n" + body + "\nendobj\n";
  return *this;
}

pdf_builder &pdf_builder::stream(long num, const std::string &dict, const std::string &data) {
  // No /Length is added or checked: dict goes in as written, so a test can leave it out or
  // misstate it.
  bytes += std::to_string(num) + " 0 obj\n" + dict + "\nstream\n" + data + "\nendstream\nendobj\n";
  return *this;
}

pdf_builder &pdf_builder::raw(const std::string &text) {
  bytes += text;
  return *this;
}

pdf_builder &pdf_builder::trailer(const std::string &entries) {
  bytes += "trailer\n<< " + entries + " >>\nstartxref\n0\n%%EOF\n";
  return *this;
}

pdf_builder catalog_and_root(const std::string &kids, const std::string &root_extra) {
  pdf_builder b;
  b.obj(1, "<< /Type /Catalog /Pages 2 0 R >>");
  b.obj(2, "<< /Type /Pages /Kids [" + kids + "] " + root_extra + ">>");
  return b;
}

const quire::obj_entry *analysis::entry(long num) const {
  return run ? quire::find_entry(run->table, num) : nullptr;
}

std::vector<std::int32_t> analysis::used_by(long num) const {
  const quire::obj_entry *e = entry(num);
  // An unmarked object gives the same empty list, so an empty result does not prove that the
  // object exists.
  return e ? e->used_by : std::vector<std::int32_t>{};
}

std::vector<std::int64_t> analysis::pages() const {
  if (!run) return {};
  return {run->page_list.begin(), run->page_list.begin() + run->page_count};
}

analysis analyze_path(const std::string &path, const quire::run_options &options) {
  analysis a;
  // A short string may keep its characters inside itself; on the heap they stay put when the
  // analysis is moved, and the c_str() pointers below stay valid.
  a.path = std::make_unique<std::string>(path);
  a.out_path = std::make_unique<std::string>(path + ".out");
  a.run = std::make_unique<quire::run_state>();
  a.run->input_path = a.path->c_str();
  a.run->output_path = a.out_path->c_str();
  a.run->options = options;
  // Preset so that a run leaving g_err untouched yields "x", not the message of an earlier run.
  quire::g_err[0] = 'x';
  quire::g_err[1] = '\0';
  a.ok = quire::analyze_document(*a.run);
  a.error = quire::g_err;
  return a;
}

analysis analyze_bytes(const std::string &pdf, const quire::run_options &options) {
  auto dir = std::make_unique<temp_dir>();
  std::string path = dir->file("in.pdf");
  write_file(path, pdf);
  analysis a = analyze_path(path, options);
  // Without this the directory object would end at the return, before the caller looks at the
  // result.
  a.dir = std::move(dir);
  return a;
}

quire::obj_list scan(const std::string &bytes, bool dedup) {
  quire::obj_list t = quire::scan_objects(reinterpret_cast<const unsigned char *>(bytes.data()),
                                          static_cast<std::int64_t>(bytes.size()));
  if (dedup) quire::dedup_objects(t);
  return t;
}

}  // namespace quire_test
