// quire: linearize PDF files for fast web view, and check whether they are.
//
// The command is a thin host of the library: it parses the arguments, hands
// each file to quire_check() or quire_optimize() in a worker process (see
// jobs.h), and prints the results in the order of the arguments.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "failure_note.h"
#include "file_list.h"
#include "heap_setup.h"
#include "jobs.h"
#include "name_text.h"
#include "report.h"
#include "signal_cleanup.h"
#include "standard_streams.h"

namespace {

using namespace quire_cli;

// The literals join into one string at compile time, so QUIRE_VERSION has to be a macro that
// expands to a string literal; a variable or a number there would not compile.
constexpr const char *version_text =
    "quire " QUIRE_VERSION "\n"
    "Copyright (c) the quire authors. MIT License: free to use, copy, modify and\n"
    "distribute, without warranty; see the LICENSE file.\n";

// Upper bound of -j, enforced in parse_workers(). The number 256 also stands as plain text in both
// command help texts and in the error message of parse_options(), and parse_workers() accepts
// three digits at most, so a change here has to reach all of those.
constexpr int max_workers = 256;

// Shown by run_help() when no command is named. It only summarizes the options; the full wording
// is in the two command texts below, so a new option usually needs an entry in two places.
constexpr const char *usage_text =
    "Usage: quire COMMAND [OPTIONS] FILE...\n"
    "\n"
    "Linearizes PDF files for fast web view (ISO 32000-1 Annex F), so that a viewer\n"
    "can show the first page before the rest of the file has arrived, and checks\n"
    "whether PDF files are linearized.\n"
    "\n"
    "Commands:\n"
    "  optimize IN OUT              write a linearized copy of the PDF file IN to OUT\n"
    "  optimize --in-place FILE...  replace each FILE by its linearized form\n"
    "  optimize --in-place -r DIR...  replace every PDF file below each DIR\n"
    "  check FILE...                tell for each FILE whether it is linearized\n"
    "  check -r DIR...              check every PDF file below each DIR\n"
    "  check --full FILE...         check every structure of each linearized FILE\n"
    "\n"
    "Options:\n"
    "  -r, --recursive  a folder stands for every *.pdf file below it\n"
    "  --files-from LIST  also the files that LIST names, one a line ('-':\n"
    "                   standard input); -0: NUL-separated\n"
    "  -j, --jobs N     process N files at a time, in N worker processes\n"
    "  -v, --verbose    optimize: print a line for each file linearized\n"
    "  --skip-linearized  optimize --in-place: leave the files already linearized\n"
    "  --sync           optimize: flush each file to the disk before it replaces\n"
    "                   the old one, and its folder after\n"
    "  --json           print one JSON object per file\n"
    "  -h, --help       show this help, or with a command that command's help\n"
    "  --version        show the version\n"
    "\n"
    "'-' as IN or FILE is standard input, as OUT standard output.\n"
    "\n"
    "Exit status: 0 success; 1 a file is not linearized (check) or could not be\n"
    "linearized (optimize); 2 usage error.\n"
    "See 'quire COMMAND --help' and 'man quire'.\n";

// Printed to standard output from two places, run_optimize() when it meets -h and run_help() for
// 'quire help optimize', so both routes show the same text. The JSON keys described here are
// produced by json_optimize_line().
constexpr const char *optimize_usage_text =
    "Usage: quire optimize IN OUT\n"
    "       quire optimize --in-place FILE...\n"
    "       quire optimize --in-place -r DIR... | --files-from LIST [-0]\n"
    "\n"
    "Writes the linearized form of a PDF file, laid out so that a viewer can show\n"
    "the first page before the rest has arrived (ISO 32000-1 Annex F): to OUT, or\n"
    "with --in-place over each FILE itself. IN and OUT may be the same file. The\n"
    "output replaces the old file only when it is complete: when a file cannot be\n"
    "linearized, OUT (or FILE) is left as it was. A replaced file keeps its mode,\n"
    "and its owner, group and extended attributes where the system allows it;\n"
    "what it cannot keep is said on standard error. OUT may also be a pipe, a\n"
    "device or a descriptor (/dev/stdout, /dev/fd/N), which is written directly;\n"
    "--in-place replaces regular files only. '-' as IN is standard input, read\n"
    "whole into memory; as OUT, standard output.\n"
    "\n"
    "Options:\n"
    "  --in-place       replace each FILE by its linearized form\n"
    "  -r, --recursive  with --in-place: a FILE that is a folder stands for every\n"
    "                   regular file named *.pdf (in any case) below it, in the\n"
    "                   order of their names; symbolic links below it are not\n"
    "                   followed. Without -r a folder is a usage error\n"
    "  --files-from LIST  with --in-place: replace also the files that the file\n"
    "                   LIST names, one a line ('-': read the list from standard\n"
    "                   input), after the FILEs given\n"
    "  -0, --null       the names in LIST are separated by NUL bytes, not lines\n"
    "                   (as 'find -print0' writes them)\n"
    "  --skip-linearized  with --in-place: leave each FILE in which the complete\n"
    "                   check ('quire check --full') finds no error as it is\n"
    "  --sync           flush each new file to the disk (fsync) before it replaces\n"
    "                   the old one, and its folder after the rename, so that it\n"
    "                   survives a power loss (slower; off by default)\n"
    "  -j, --jobs N     linearize N files at a time, in N worker processes (1 to 256;\n"
    "                   default 1)\n"
    "  -v, --verbose    print 'FILE: linearized (SIZE -> SIZE bytes)' for each file\n"
    "  --json           print instead one JSON object per file: {\"path\": \"IN\",\n"
    "                   \"output\": \"OUT\", \"result\": \"linearized\", \"message\": \"\",\n"
    "                   \"bytes_in\": N, \"bytes_out\": N}; result is linearized,\n"
    "                   skipped or failed, message the library's message\n"
    "  --page-tree=SHAPE  balanced (the default): from three pages on, the root\n"
    "                   holds a node of every page but the last, then the last\n"
    "                   page, so that a web viewer reaches page one and the last\n"
    "                   page through nodes alone; flat: one node whose kids are\n"
    "                   all the pages\n"
    "  --object-streams=MODE  auto (the default): object streams and cross-reference\n"
    "                   streams when the input has object streams or a\n"
    "                   cross-reference stream, else classic cross-reference\n"
    "                   tables; always: object streams for every input; never:\n"
    "                   classic tables for every input. Each object stream holds\n"
    "                   objects of one part of the file (one page's, the shared\n"
    "                   ones, ...)\n"
    "  --compress-streams  compress every stream without a filter with /FlateDecode\n"
    "                   when that makes it smaller (XMP metadata excepted)\n"
    "  --replace-unreadable-pages  write an empty page (of the size it inherits,\n"
    "                   or US Letter) in the place of each page that cannot be\n"
    "                   read, instead of failing, so that the pages keep their\n"
    "                   numbers; standard error names the pages replaced\n"
    "  --allow-signed   write a signed file too, instead of failing; its\n"
    "                   signatures are no longer valid in the output (standard\n"
    "                   error says so)\n"
    "  --password-file FILE  the password of encrypted inputs (the user or the\n"
    "                   owner password), read from FILE ('-': standard input); a\n"
    "                   line end that closes it is not part of it. Without it,\n"
    "                   encrypted files open with the empty user password, as\n"
    "                   viewers open them; either way the output keeps the\n"
    "                   input's encryption and permissions\n"
    "  -h, --help       show this help\n"
    "\n"
    "Each file that cannot be linearized is named on standard error, with the\n"
    "library's message and, on a second line, the cause the system gives and what\n"
    "to do. With more than one file, a summary follows on standard error.\n"
    "\n"
    "Exit status: 0 every file was linearized (or skipped); 1 a file could not be;\n"
    "2 usage error.\n";

// Printed by run_check() and by run_help(). The line formats and JSON keys promised here are built
// in the result callback of run_check(), json_line() and json_faults(), and scripts may parse
// them, so text and code have to change together.
constexpr const char *check_usage_text =
    "Usage: quire check FILE...\n"
    "       quire check --full [--strict] FILE...\n"
    "       quire check -r DIR... | --files-from LIST [-0]\n"
    "\n"
    "Tells for each FILE whether it is linearized. Only the file's size and its\n"
    "first 1023 bytes are read.\n"
    "\n"
    "Prints one line per FILE, in the order of the arguments: 'FILE: linearized'\n"
    "or 'FILE: not linearized: REASON'. A FILE that cannot be read gets the\n"
    "system's reason on standard error. With more than one file, a summary follows\n"
    "on standard error. '-' is standard input.\n"
    "\n"
    "With --full, the whole of each linearized file is checked (ISO 32000-1\n"
    "Annex F): the linearization dictionary, the cross-reference sections, the\n"
    "hint tables against where each page's objects stand, and the parts. Each\n"
    "fault found follows the file's line: 'FILE: error: ...' where what a viewer\n"
    "follows leads to wrong bytes, 'FILE: deviation: ...' where the hint tables\n"
    "disagree with the file in a way viewers tolerate.\n"
    "\n"
    "Options:\n"
    "  --full           the complete check\n"
    "  -r, --recursive  a FILE that is a folder stands for every regular file\n"
    "                   named *.pdf (in any case) below it, in the order of\n"
    "                   their names; symbolic links below it are not followed.\n"
    "                   Without -r a folder is a usage error\n"
    "  --files-from LIST  check also the files that the file LIST names, one a\n"
    "                   line ('-': read the list from standard input), after the\n"
    "                   FILEs given\n"
    "  -0, --null       the names in LIST are separated by NUL bytes, not lines\n"
    "                   (as 'find -print0' writes them)\n"
    "  --strict         with --full: a deviation fails the file as an error does\n"
    "  --json           print instead one JSON object per line:\n"
    "                   {\"path\": \"FILE\", \"linearized\": true, \"message\": \"\"}\n"
    "                   with \"path_base64\" (and \"message_base64\") beside a name\n"
    "                   that is not UTF-8; with --full, \"faults\": [{\"grade\",\n"
    "                   \"what\", \"object\", \"offset\", \"table\", \"entry\"}, ...]\n"
    "  -j, --jobs N     check N files at a time, in N worker processes (1 to 256;\n"
    "                   default 1)\n"
    "  --password-file FILE  with --full: the password of encrypted files, read\n"
    "                   from FILE ('-': standard input)\n"
    "  -h, --help       show this help\n"
    "\n"
    "Exit status: 0 every FILE is linearized (with --full: and holds no error, nor\n"
    "with --strict a deviation); 1 a FILE is not, or cannot be read; 2 usage error.\n";

// 'usage_error()' - reports a usage error; returns the exit status 2.
int usage_error(const std::string &what) {
  // Returning the status lets a caller report and leave in one statement; parse_options() instead
  // stores it in its `status` argument. The text is printed as given, so a caller that quotes a
  // folder's name passes it through terminal_text() first.
  std::fprintf(stderr, "quire: %s\nTry 'quire --help' for more information.\n", what.c_str());
  return 2;
}

// One struct serves both commands. parse_options() rejects an option that belongs to the other
// command, so that option's field keeps its default and the shared code can read it without asking
// which command runs. After parsing, take_password() and gather_files() still change `run` and
// `files`; the jobs are built from the final state.
struct options {
  bool in_place = false;
  bool skip_linearized = false;
  bool json = false;
  bool full = false;    // check: the complete structural check
  bool strict = false;  // check --full: deviations fail a file too
  bool verbose = false;
  bool recursive = false;     // -r: a folder stands for every PDF file below it
  bool nul_separated = false;  // -0: the lists of --files-from are NUL-separated
  // Each --files-from adds one entry, and gather_files() reads them in that order.
  std::vector<std::string> lists;  // --files-from: the files that list more files
  int workers = 1;
  // Copied into each job, so whatever is set here after the jobs are built reaches none of them.
  quire::run_options run;  // optimize: the choices passed to the library
  // The empty string means "not given", which is why the parser refuses an explicitly empty name.
  std::string password_file;  // --password-file, or "" (the password itself goes to run.password)
  // First the names as typed; after gather_files() the final list, with the contents of lists
  // added and folders expanded.
  std::vector<std::string> files;
};

// 'parse_workers()' - the N of -j N, or 0 when it is not a number from 1 to 256.
int parse_workers(const std::string &text) {
  // Three characters at most keep the value below 1000, so std::atoi() cannot overflow; "1000" is
  // refused here before it is converted. Leading zeros pass: "007" gives 7.
  if (text.empty() || text.size() > 3) return 0;
  // std::atoi() alone would take "+4", " 4" or "4x" as 4; the digit test refuses all three.
  for (char c : text)
    if (c < '0' || c > '9') return 0;
  int n = std::atoi(text.c_str());
  // "256" gives 256, while "257" and "0" give 0. Zero can serve as the refusal because it is never
  // a valid number of workers.
  return n >= 1 && n <= max_workers ? n : 0;
}

// What the caller does next: go on with ok, print its own help text and return 0 with help, or
// return the `status` that was filled in with error, where the message has already been printed.
enum class parsed { ok, help, error };

// 'parse_options()' - reads a command's options and files. Options and files
// may come in any order; after "--" everything is a file.
parsed parse_options(const std::vector<std::string> &args, const char *command, bool is_check, options &opt,
                     int &status) {
  // Set by "--" and never reset, so a file whose name begins with '-' can be given after it.
  bool options_done = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // The size test makes a lone "-" a file, which stands for standard input or output, and an
    // empty argument as well. It also guards a[0], which is read only when there are at least two
    // characters.
    if (options_done || a.size() < 2 || a[0] != '-') {
      opt.files.push_back(a);
      continue;
    }
    // The spellings of the jobs option only store their value here; the check below the chain then
    // handles them in one place.
    std::string jobs_value;
    bool is_jobs = false;
    if (a == "--") {
      options_done = true;
    } else if (a == "-h" || a == "--help") {
      // Returns at once, so the order counts: "--help --bogus" shows the help, while "--bogus
      // --help" ends with the unknown option.
      return parsed::help;
    } else if (a == "--json") {
      opt.json = true;
    } else if (a == "-r" || a == "--recursive") {
      opt.recursive = true;
    } else if (a == "-0" || a == "--null") {
      opt.nul_separated = true;
    } else if (a == "--files-from") {
      if (i + 1 == args.size()) {
        status = usage_error(std::string(command) + ": --files-from needs a FILE that lists the files ('-': standard "
                                                    "input)");
        return parsed::error;
      }
      // The next argument is taken whatever it looks like, so "--files-from -" names standard
      // input. Advancing i keeps the loop from reading the value again as a file.
      opt.lists.push_back(args[++i]);
    } else if (a.rfind("--files-from=", 0) == 0) {
      // 13 is the length of "--files-from="; the substr() numbers in the branches below are the
      // lengths of their prefixes in the same way, and have to follow when an option is renamed.
      opt.lists.push_back(a.substr(13));
    } else if (a == "--skip-linearized" && !is_check) {
      // An option of one command has `is_check` in its condition. Given to the other command it
      // matches no branch, falls through to the last else and is reported as unknown.
      opt.skip_linearized = true;
    } else if (a == "--full" && is_check) {
      opt.full = true;
    } else if (a == "--strict" && is_check) {
      opt.strict = true;
    } else if (a == "--in-place" && !is_check) {
      opt.in_place = true;
    } else if ((a == "-v" || a == "--verbose") && !is_check) {
      opt.verbose = true;
    } else if (a == "--sync" && !is_check) {
      opt.run.sync = true;
    } else if (a == "--replace-unreadable-pages" && !is_check) {
      opt.run.replace_unreadable_pages = true;
    } else if (a == "--allow-signed" && !is_check) {
      opt.run.allow_signed = true;
    } else if (a.rfind("--page-tree=", 0) == 0 && !is_check) {
      // Example: "--page-tree=flat" leaves "flat". The value has to be joined with '='; a bare
      // "--page-tree" does not match the prefix and ends as an unknown option.
      const std::string shape = a.substr(12);
      if (shape == "balanced") {
        opt.run.page_tree = quire::page_tree_shape::balanced;
      } else if (shape == "flat") {
        opt.run.page_tree = quire::page_tree_shape::flat;
      } else {
        status = usage_error(std::string(command) + ": --page-tree is 'balanced' or 'flat', not '" + shape + "'");
        return parsed::error;
      }
    } else if (a.rfind("--object-streams=", 0) == 0 && !is_check) {
      const std::string mode = a.substr(17);
      if (mode == "auto") {
        opt.run.object_streams = quire::object_stream_mode::automatic;
      } else if (mode == "always") {
        opt.run.object_streams = quire::object_stream_mode::always;
      } else if (mode == "never") {
        opt.run.object_streams = quire::object_stream_mode::never;
      } else {
        status = usage_error(std::string(command) + ": --object-streams is 'auto', 'always' or 'never', not '" +
                             mode + "'");
        return parsed::error;
      }
    } else if (a == "--password-file" || a.rfind("--password-file=", 0) == 0) {
      if (a == "--password-file" && i + 1 == args.size()) {
        status = usage_error(std::string(command) + ": --password-file needs a FILE");
        return parsed::error;
      }
      // Accepts the value as the next argument or after '='. When the option is repeated, the last
      // file wins, whereas --files-from collects its values.
      opt.password_file = a == "--password-file" ? args[++i] : a.substr(16);
      if (opt.password_file.empty()) {
        status = usage_error(std::string(command) + ": --password-file needs a FILE");
        return parsed::error;
      }
    } else if (a == "--compress-streams" && !is_check) {
      opt.run.compress_streams = true;
    } else if (a == "-j" || a == "--jobs") {
      if (i + 1 == args.size()) {
        status = usage_error(std::string(command) + ": " + a + " needs a number of worker processes");
        return parsed::error;
      }
      is_jobs = true;
      jobs_value = args[++i];
    } else if (a.rfind("--jobs=", 0) == 0) {
      is_jobs = true;
      jobs_value = a.substr(7);
    } else if (a.rfind("-j", 0) == 0) {
      // This prefix test has to come after the exact "-j", which it would match too, leaving an
      // empty value. "-j4" gives "4"; "-jobs" gives "obs", which parse_workers() then refuses with
      // the message about numbers.
      is_jobs = true;
      jobs_value = a.substr(2);
    } else {
      status = usage_error(std::string(command) + ": unknown option '" + a + "'");
      return parsed::error;
    }
    if (is_jobs) {
      // Runs once for each jobs option met, so a bad value is an error even when a later one would
      // replace it, and among good values the last one counts.
      opt.workers = parse_workers(jobs_value);
      if (opt.workers == 0) {
        status = usage_error(std::string(command) + ": -j takes a number of worker processes from 1 to 256, not '" +
                             jobs_value + "'");
        return parsed::error;
      }
    }
  }
  return parsed::ok;
}

// 'json_text()' - "KEY": the text as a JSON string, and "KEY_base64"
// beside it when the text is not UTF-8.
std::string json_text(const char *key, const std::string &text) {
  // Yields members without the enclosing braces, so callers join them with ", ". The key is
  // written unescaped and has to be a plain name; only the text goes through json_string().
  std::string out = "\"" + std::string(key) + "\": " + json_string(text);
  if (!is_utf8(text)) out += ", \"" + std::string(key) + "_base64\": \"" + base64(text) + "\"";
  return out;
}

// 'json_line()' - the JSON object of one checked file. A path or message
// that is not UTF-8 shows U+FFFD in its string, and its bytes in base64
// beside it, so that it can be recovered.
std::string json_line(const std::string &path, bool linearized, const std::string &message) {
  // run_check() inserts the "faults" member just before the last character of this line, so the
  // object has to end in its closing brace, with nothing after it.
  std::string line = "{" + json_text("path", path);
  line += linearized ? ", \"linearized\": true" : ", \"linearized\": false";
  line += ", " + json_text("message", message);
  return line + "}";
}

// 'json_optimize_line()' - the JSON object of one file of optimize --json.
std::string json_optimize_line(const job &j, const job_result &r) {
  // `skipped` is tested first because a skipped result is also ok; the other order would report it
  // as "linearized".
  const char *result = r.skipped ? "skipped" : r.ok ? "linearized" : "failed";
  std::string line = "{" + json_text("path", j.input) + ", " + json_text("output", j.output);
  line += ", \"result\": \"" + std::string(result) + "\", " + json_text("message", r.message);
  line += ", \"bytes_in\": " + std::to_string(r.bytes_in) + ", \"bytes_out\": " + std::to_string(r.bytes_out);
  line += ", \"repaired\": [";
  // The comma goes before each entry except the first, so a file with nothing repaired gets an
  // empty array and the key is present in each object.
  for (std::size_t k = 0; k < r.repaired.size(); ++k) line += (k ? ", " : "") + json_string(r.repaired[k]);
  return line + "]}";
}

// 'report_optimize_failure()' - the failure's lines on standard error: the
// library's message, under "cannot linearize 'IN'" unless it names IN
// itself, and the note with the cause and what to do.
void report_optimize_failure(const job &j, const job_result &r) {
  // The library replaces a file only with a complete output, so a file
  // that is there after a failure is the one that was there.
  struct stat st;
  // The file is called unchanged only where that holds: the job replaces its own input, the input
  // is a real path, the worker reported its failure, and the file exists. A path that was never
  // there fails the stat() and gets the plain message.
  const bool kept = j.output == j.input && j.input != standard_stream_name && !r.crashed &&
                    ::stat(j.input.c_str(), &st) == 0;
  const char *unchanged = kept ? " (the file is unchanged)" : "";
  const std::string message = terminal_text(r.message);
  // The search runs on the raw message, not on the text made for the terminal, because j.input is
  // raw too. The quotes belong to the pattern: for input a.pdf, a message that names 'ba.pdf' does
  // not match, so the input is still named.
  if (r.message.find("'" + j.input + "'") != std::string::npos)
    std::fprintf(stderr, "quire: cannot linearize%s: %s\n", unchanged, message.c_str());
  else
    std::fprintf(stderr, "quire: cannot linearize '%s'%s: %s\n", terminal_text(j.input).c_str(), unchanged,
                 message.c_str());
  // A worker that stopped early could not send notes, so the advice is made here from the kind of
  // error; otherwise the notes from the result are used.
  const std::string note = r.crashed ? advice(r.kind, true) : r.notes;
  if (!note.empty()) std::fprintf(stderr, "quire: %s\n", note.c_str());
}

// 'take_standard_input_for()' - when "-" stands among the inputs: refuses
// it twice or from a terminal (a usage error, 2), reads it (1 when that
// fails); -1 when the command goes on.
int take_standard_input_for(const char *command, const std::vector<std::string> &inputs) {
  // Counts over the inputs only. run_optimize() passes just IN, since "-" as OUT means standard
  // output and must not count as a second use.
  const auto dashes = std::count(inputs.begin(), inputs.end(), std::string(standard_stream_name));
  if (dashes == 0) return -1;
  if (dashes > 1) return usage_error(std::string(command) + ": '-' (standard input) may stand only once");
  // Tested before reading, because a read from a terminal would sit waiting for typed input.
  if (::isatty(0) == 1)
    return usage_error(std::string(command) + ": '-' is standard input, which is a terminal; give it a file (< FILE) "
                                              "or a pipe");
  // An empty reason means success. Both commands call this before run_jobs(), so the input has
  // been taken before work on any file begins.
  if (const std::string reason = take_standard_input(); !reason.empty()) {
    std::fprintf(stderr, "quire: cannot read standard input: %s\n", reason.c_str());
    return 1;
  }
  return -1;
}

// 'take_password()' - the password of --password-file into opt.run (a
// password file "-" is standard input, which no file may then be; one line
// end that closes it is dropped), and the command's note that it takes a
// password; -1 when the command goes on, else its exit status. The password
// is never printed.
int take_password(const char *command, options &opt) {
  // Set before the early return, so it holds with or without --password-file: it says that the
  // command has such an option, not that a password was given.
  opt.run.takes_password = true;
  if (opt.password_file.empty()) return -1;
  const bool from_stdin = opt.password_file == standard_stream_name;
  // Standard input can be consumed only once, so the password may not share it with a FILE or a
  // list. This looks at the names as typed, which is why the callers run it before gather_files()
  // rewrites opt.files.
  if (from_stdin && (std::count(opt.files.begin(), opt.files.end(), std::string(standard_stream_name)) > 0 ||
                     std::count(opt.lists.begin(), opt.lists.end(), std::string(standard_stream_name)) > 0))
    return usage_error(std::string(command) + ": standard input ('-') cannot be both the password file and a file");
  std::FILE *f = from_stdin ? stdin : std::fopen(opt.password_file.c_str(), "rb");
  if (!f) {
    std::fprintf(stderr, "quire: cannot read the password file '%s': %s\n", terminal_text(opt.password_file).c_str(),
                 std::strerror(errno));
    return 1;
  }
  std::string pw;
  char buf[4096];
  // The read comes before the size test, and nothing is appended once 65536 bytes are held, so an
  // endless input cannot fill the memory. Sixteen full blocks of 4096 bytes reach the bound; the
  // seventeenth is read, then the loop ends.
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0 && pw.size() < 65536;) pw.append(buf, n);
  // The error flag has to be fetched before fclose(), after which the stream may not be used.
  // Standard input is left open, as this function did not open it.
  const bool failed = std::ferror(f) != 0;
  if (!from_stdin) std::fclose(f);
  if (failed) {
    std::fprintf(stderr, "quire: cannot read the password file '%s'\n", terminal_text(opt.password_file).c_str());
    return 1;
  }
  // The order matters for a CR LF ending: "abc\r\n" loses the line feed, then the carriage return,
  // and gives "abc". At most one of each goes, so "abc\n\n" keeps one line feed as part of the
  // password.
  if (!pw.empty() && pw.back() == '\n') pw.pop_back();
  if (!pw.empty() && pw.back() == '\r') pw.pop_back();
  opt.run.password = std::move(pw);
  return -1;
}

// 'gather_files()' - the files of a command: those named, then those of each
// --files-from list, with every folder among them replaced, under -r, by the
// PDF files below it (`below` says what -r does with them: "checks",
// "--in-place -r linearizes"). A folder without -r is a usage error (2), a
// list that cannot be read an error (1); a folder below that cannot be read
// is said on standard error and sets listing_failed. Returns -1 when the
// command goes on.
int gather_files(const char *command, const char *below, options &opt, bool &listing_failed) {
  const std::string cmd = command;
  // The contradictions among the options are settled first, before any list is read or folder
  // walked.
  if (opt.nul_separated && opt.lists.empty()) return usage_error(cmd + ": -0 goes with --files-from");
  const auto dash = std::string(standard_stream_name);
  const auto stdin_lists = std::count(opt.lists.begin(), opt.lists.end(), dash);
  if (stdin_lists > 1) return usage_error(cmd + ": '-' (standard input) may stand only once");
  if (stdin_lists == 1 && std::count(opt.files.begin(), opt.files.end(), dash) > 0)
    return usage_error(cmd + ": '-' (standard input) cannot be both the list of files and a FILE");

  // The names are moved aside so that opt.files can be refilled with the expanded list; clear()
  // makes sure it starts empty.
  std::vector<std::string> named = std::move(opt.files);
  opt.files.clear();
  for (const std::string &list : opt.lists) {
    if (list == dash && ::isatty(0) == 1)
      return usage_error(cmd + ": --files-from '-' is standard input, which is a terminal; give it the list (< FILE) "
                               "or a pipe");
    std::vector<std::string> listed;
    // An empty return value means success, and anything else is the reason to print. One
    // unreadable list ends the whole command, so nothing is processed from a partial set of names.
    if (const std::string reason = read_file_list(list, opt.nul_separated, listed); !reason.empty()) {
      std::fprintf(stderr, "quire: cannot read the list of files '%s': %s\n", terminal_text(list).c_str(),
                   reason.c_str());
      return 1;
    }
    // An empty list is only a notice. If no other names exist, the caller finds opt.files empty
    // and ends with status 0.
    if (listed.empty()) std::fprintf(stderr, "quire: the list '%s' names no file\n", terminal_text(list).c_str());
    named.insert(named.end(), listed.begin(), listed.end());
  }

  // Folders are expanded where they stand, so the order of the results follows the command line:
  // a.pdf, then folder d holding x.pdf and y.pdf, then b.pdf gives a, x, y, b. Names out of a list
  // may be folders too and are treated alike.
  for (std::string &f : named) {
    if (!is_folder(f)) {
      opt.files.push_back(std::move(f));
      continue;
    }
    if (!opt.recursive)
      return usage_error(cmd + ": '" + terminal_text(f) + "' is a folder; " + below + " every PDF file below it");
    std::vector<std::string> errors;
    std::vector<std::string> found = pdf_files_below(f, errors);
    for (const std::string &e : errors) std::fprintf(stderr, "quire: %s\n", terminal_text(e).c_str());
    // Once set it stays set through the later folders. The files that were found are still
    // processed, but the command then ends with 1 even if each of them succeeds.
    listing_failed = listing_failed || !errors.empty();
    if (found.empty() && errors.empty())
      std::fprintf(stderr, "quire: no PDF file below '%s'\n", terminal_text(f).c_str());
    opt.files.insert(opt.files.end(), found.begin(), found.end());
  }
  return -1;
}

// 'json_faults()' - the findings of the complete check as a JSON array.
std::string json_faults(const std::vector<quire::check_fault> &faults) {
  // A negative number marks a place that does not apply to the fault and becomes null; 0 is a real
  // value and is printed as 0.
  auto number = [](std::int64_t v) { return v < 0 ? std::string("null") : std::to_string(v); };
  std::string a = "[";
  for (const quire::check_fault &f : faults) {
    // The text is one character long, the opening bracket, until the first fault is added, so a
    // longer text means that a comma is due.
    if (a.size() > 1) a += ", ";
    a += "{\"grade\": ";
    a += f.grade == quire::fault_grade::error ? "\"error\"" : "\"deviation\"";
    a += ", \"what\": " + json_string(f.what);
    a += ", \"object\": " + number(f.object) + ", \"offset\": " + number(f.offset);
    a += ", \"table\": ";
    a += f.table == quire::hint_table::none ? "null" : json_string(quire::hint_table_name(f.table));
    a += ", \"entry\": " + number(f.entry) + "}";
  }
  return a + "]";
}

// The helpers share one convention: -1 means go on, and 0 or more is the exit status to return at
// once. The steps narrow opt down to a final list of files, turn each into a job, and let
// run_jobs() deliver the results to the callback, which prints and counts. The exit status comes
// from those counts.
int run_check(const std::vector<std::string> &args) {
  options opt;
  int status = 0;
  switch (parse_options(args, "check", true, opt, status)) {
    case parsed::help:
      std::fputs(check_usage_text, stdout);
      return 0;
    case parsed::error:
      return status;
    case parsed::ok:
      break;
  }
  // A list counts as a file here, since whether it names any is known only after gather_files().
  if (opt.files.empty() && opt.lists.empty()) return usage_error("check: no FILE given");
  if (opt.strict && !opt.full) return usage_error("check: --strict needs --full");
  if (!opt.password_file.empty() && !opt.full) return usage_error("check: --password-file needs --full");
  if (int read = take_password("check", opt); read >= 0) return read;
  bool listing_failed = false;
  if (int gathered = gather_files("check", "-r checks", opt, listing_failed); gathered >= 0) return gathered;
  // Not a usage error: the folders or lists were valid but held nothing to check. The status is 1
  // only if a folder could not be read in full.
  if (opt.files.empty()) return listing_failed ? 1 : 0;
  if (int taken = take_standard_input_for("check", opt.files); taken >= 0) return taken;

  std::vector<job> jobs;
  for (const auto &f : opt.files) {
    // The output stays empty, as a check writes no file. opt.run goes along because it carries the
    // password that check --full may need.
    job j{opt.full ? job_kind::check_full : job_kind::check, f, "", opt.run};
    j.strict = opt.strict;
    jobs.push_back(j);
  }

  // The clock starts after the folders are listed and standard input is read, so the summary's
  // seconds cover the jobs alone.
  auto start = std::chrono::steady_clock::now();
  progress_line progress(jobs.size());
  // These counts overlap. A file with both errors and deviations is counted in linearized,
  // with_errors and with_deviations, and so they do not add up to the number of files; only
  // `passed` decides the exit status.
  std::size_t linearized = 0, to_linearize = 0, passed = 0, with_errors = 0, with_deviations = 0;
  // Of the files that fail: linearized ones whose errors, or deviations,
  // fail them (linearizing them anew mends those).
  std::size_t failing_errors = 0, failing_deviations = 0;
  // Both callbacks capture the counters by reference, which needs no lock because they run in this
  // process, outside the workers. Progress can run ahead of the results: if the third job finishes
  // first, the count shows 1 while its result waits for the first two.
  run_jobs(
      jobs, opt.workers,
      [&](std::size_t i, const job_result &r) {
        // The progress line is wiped before anything is printed, so that result lines do not land
        // on its remains.
        progress.clear();
        const std::string &path = jobs[i].input;
        const std::string shown = terminal_text(path), message = terminal_text(r.message);
        // The two flags differ under --full: a linearized file with an error counts as linearized
        // but not as passed, and so makes the command end with 1.
        if (r.linearized) ++linearized;
        if (r.ok) ++passed;
        // A PDF file, not linearized, or linearized with faults (linearizing
        // it again mends them).
        if (!r.ok && !r.crashed && (r.linearized || optimize_would_help(r.kind))) ++to_linearize;
        bool error = false, deviation = false;
        // The conditional picks one of the two variables and the assignment sets that one, so
        // after the loop both may be true.
        for (const quire::check_fault &f : r.faults) (f.grade == quire::fault_grade::error ? error : deviation) = true;
        // Adding a bool counts files, not faults: three errors and one deviation in a file add 1
        // to each count.
        with_errors += error;
        with_deviations += deviation;
        // A file with errors and deviations goes under errors only, so each failing file lands in
        // exactly one of the two counts and their sum can be compared with to_linearize below.
        if (r.linearized && !r.ok && !r.crashed) ++(error ? failing_errors : failing_deviations);
        if (opt.json) {
          std::string line = json_line(path, r.linearized, r.message);
          // size() - 1 is the position of the closing brace, so the new member ends up inside the
          // object.
          if (opt.full) line.insert(line.size() - 1, ", \"faults\": " + json_faults(r.faults));
          std::printf("%s\n", line.c_str());
        } else {
          // The verdict: with --full, a file that its faults fail says which.
          if (r.linearized && (r.ok || r.crashed))
            std::printf("%s: linearized\n", shown.c_str());
          else if (r.linearized)
            std::printf("%s: linearized, with %s\n", shown.c_str(), error ? "errors" : "deviations");
          else
            std::printf("%s: not linearized: %s\n", shown.c_str(), message.c_str());
          for (const quire::check_fault &f : r.faults)
            std::printf("%s: %s: %s\n", shown.c_str(), f.grade == quire::fault_grade::error ? "error" : "deviation",
                        terminal_text(f.what).c_str());
        }
        // Standard output is buffered in blocks when it goes to a pipe or file; flushing after
        // each file lets a reader see the result at once, and ahead of the messages about the same
        // file on standard error.
        std::fflush(stdout);
        if (r.crashed)
          std::fprintf(stderr, "quire: cannot check '%s': %s; %s\n", shown.c_str(), message.c_str(),
                       advice(r.kind, true).c_str());
        else if (!r.linearized && !r.notes.empty())
          std::fprintf(stderr, "quire: %s\n", r.notes.c_str());
      },
      [&](std::size_t done) { progress.show(done); });
  progress.clear();

  // Whatever lacks the linearized flag counts here, for whatever reason, including a file that
  // could not be read.
  std::size_t not_linearized = jobs.size() - linearized;
  // The summary goes to standard error, so standard output holds only the lines for the files,
  // also with --json.
  if (jobs.size() > 1) {
    if (opt.full)
      std::fprintf(stderr, "quire: %zu files, %zu linearized, %zu not linearized, %zu with errors, %zu with "
                   "deviations; %.2f s\n",
                   jobs.size(), linearized, not_linearized, with_errors, with_deviations, seconds_since(start));
    else
      std::fprintf(stderr, "quire: %zu files, %zu linearized, %zu not linearized; %.2f s\n", jobs.size(), linearized,
                   not_linearized, seconds_since(start));
  }
  // The advice, where the exit status is 1 for a file that linearizing
  // mends: one not linearized, or linearized with what fails it.
  if (!opt.json && to_linearize > 0) {
    // Each file in the two failing counts is in to_linearize too, so a surplus means that some
    // files are not linearized at all. With 3 to linearize and 1 failing by errors the general
    // advice is printed; with 2 and 2 the advice is to linearize them anew, without the errors.
    if (to_linearize > failing_errors + failing_deviations)
      std::fprintf(stderr, "quire: 'quire optimize --in-place FILE...' linearizes PDF files\n");
    else
      std::fprintf(stderr, "quire: 'quire optimize --in-place FILE...' linearizes them anew, without the %s\n",
                   failing_errors == 0       ? "deviations"
                   : failing_deviations == 0 ? "errors"
                                             : "errors and deviations");
  }
  // The condition groups as (passed and no listing failure) ? 0 : 1.
  return passed == jobs.size() && !listing_failed ? 0 : 1;
}

// Both forms of the command end in the same list of jobs: --in-place makes one job per file with
// output equal to input, IN OUT makes a single job. Everything from run_jobs() on is shared, and
// tells the two apart by comparing output with input.
int run_optimize(const std::vector<std::string> &args) {
  options opt;
  int status = 0;
  switch (parse_options(args, "optimize", false, opt, status)) {
    case parsed::help:
      std::fputs(optimize_usage_text, stdout);
      return 0;
    case parsed::error:
      return status;
    case parsed::ok:
      break;
  }
  std::vector<job> jobs;
  if (opt.skip_linearized && !opt.in_place)
    return usage_error("optimize: --skip-linearized goes with --in-place");
  if (int read = take_password("optimize", opt); read >= 0) return read;
  bool listing_failed = false;
  if (opt.in_place) {
    if (opt.files.empty() && opt.lists.empty()) return usage_error("optimize: --in-place needs at least one FILE");
    if (int gathered = gather_files("optimize", "--in-place -r linearizes", opt, listing_failed); gathered >= 0)
      return gathered;
    if (opt.files.empty()) return listing_failed ? 1 : 0;
    // Checked after gather_files(), so that a "-" that came out of a list is caught like one typed
    // as an argument.
    for (const auto &f : opt.files)
      if (f == standard_stream_name)
        return usage_error("optimize: --in-place cannot replace standard input ('-'); name the files (./- for a "
                           "file named '-')");
    // Regular files only: a pipe or a device among them is refused unread.
    opt.run.regular_output_only = true;
    // The options are copied into each job here, so the password and regular_output_only have to
    // be set by now. The same path as input and output marks the job as a replacement for
    // report_optimize_failure() and for the verbose line.
    for (const auto &f : opt.files) jobs.push_back({job_kind::optimize, f, f, opt.run, opt.skip_linearized});
  } else {
    if (opt.recursive || !opt.lists.empty() || opt.nul_separated)
      return usage_error("optimize: -r, --files-from and -0 go with --in-place");
    if (opt.files.size() != 2)
      return usage_error("optimize: needs IN and OUT, or --in-place and the files to replace");
    if (is_folder(opt.files[0]))
      return usage_error("optimize: '" + terminal_text(opt.files[0]) +
                         "' is a folder; --in-place -r linearizes every PDF file below it");
    if (opt.files[1] == standard_stream_name) {
      // The PDF itself takes standard output in this case, so a JSON line there would be mixed
      // into the file.
      if (opt.json) return usage_error("optimize: --json and OUT '-' would both write to standard output");
      if (::isatty(1) == 1)
        return usage_error("optimize: OUT '-' is standard output, which is a terminal; redirect it (> FILE, | ...)");
    }
    // Only IN is passed on. With OUT included, 'quire optimize - -' would count two dashes and be
    // refused, although it is a plain filter from standard input to standard output.
    if (int taken = take_standard_input_for("optimize", {opt.files[0]}); taken >= 0) return taken;
    // skip_linearized is left at false, as the option was already refused without --in-place.
    jobs.push_back({job_kind::optimize, opt.files[0], opt.files[1], opt.run});
  }

  auto start = std::chrono::steady_clock::now();
  progress_line progress(jobs.size());
  // Only these two outcomes are counted; the failures are derived after the run as the remainder,
  // which takes in crashed workers as well.
  std::size_t done = 0, skipped = 0;
  std::int64_t bytes_in = 0, bytes_out = 0;
  run_jobs(
      jobs, opt.workers,
      [&](std::size_t i, const job_result &r) {
        progress.clear();
        const job &j = jobs[i];
        const std::string input = terminal_text(j.input);
        if (opt.json) {
          // Printed for each outcome, failures included; a failed file also gets its lines on
          // standard error below.
          std::printf("%s\n", json_optimize_line(j, r).c_str());
          std::fflush(stdout);
        }
        // The lines for a file: on standard output, unless the PDF goes there.
        std::FILE *lines = j.output == standard_stream_name ? stderr : stdout;
        // Tested before `ok`, which is true for a skipped file as well; otherwise it would count
        // as done and its size would enter the totals.
        if (r.skipped) {
          ++skipped;
          if (opt.verbose && !opt.json) std::fprintf(lines, "%s: already linearized, left as it is\n", input.c_str());
        } else if (r.ok) {
          ++done;
          bytes_in += r.bytes_in;
          bytes_out += r.bytes_out;
          // Splits the notes into lines, each with its own prefix. For "a\nbc" the first round
          // prints "a" (at 0, end 1), the second "bc" (at 2, end 4), and at 5 the loop ends. A
          // closing line feed adds no empty line, and empty notes print nothing.
          for (std::size_t at = 0, end; at < r.notes.size(); at = end + 1) {
            end = r.notes.find('\n', at);
            if (end == std::string::npos) end = r.notes.size();
            // The slice has no terminator of its own, so the precision sets its length; printf
            // requires an int there, hence the cast.
            std::fprintf(stderr, "quire: %.*s\n", static_cast<int>(end - at), r.notes.c_str() + at);
          }
          // Leaves only the callback for this file. The notes are printed and the totals updated
          // before it, so they do not depend on --verbose or --json.
          if (!opt.verbose || opt.json) return;
          if (j.output == j.input)
            std::fprintf(lines, "%s: linearized (%lld -> %lld bytes)\n", input.c_str(),
                         static_cast<long long>(r.bytes_in), static_cast<long long>(r.bytes_out));
          else
            std::fprintf(lines, "%s: linearized into %s (%lld -> %lld bytes)\n", input.c_str(),
                         terminal_text(j.output).c_str(), static_cast<long long>(r.bytes_in),
                         static_cast<long long>(r.bytes_out));
          std::fflush(lines);
        } else {
          report_optimize_failure(j, r);
        }
      },
      [&](std::size_t finished) { progress.show(finished); });
  progress.clear();

  std::size_t failed = jobs.size() - done - skipped;
  if (jobs.size() > 1) {
    // The skipped count appears only if the option was given, since without it the number could
    // only be 0.
    const std::string skips = opt.skip_linearized ? ", " + std::to_string(skipped) + " skipped (already linearized)" : "";
    // The sizes add up the files that were linearized; skipped and failed ones are in neither
    // total.
    std::fprintf(stderr, "quire: %zu files, %zu linearized%s, %zu failed; %s in, %s out; %.2f s\n", jobs.size(), done,
                 skips.c_str(), failed, human_size(bytes_in).c_str(), human_size(bytes_out).c_str(),
                 seconds_since(start));
  }
  return failed == 0 && !listing_failed ? 0 : 1;
}

// Only the first word is looked at, so 'quire help check x' shows the help of check. 'quire --help
// check' arrives here as well.
int run_help(const std::vector<std::string> &args) {
  if (args.empty()) {
    std::fputs(usage_text, stdout);
  } else if (args[0] == "check") {
    std::fputs(check_usage_text, stdout);
  } else if (args[0] == "optimize") {
    std::fputs(optimize_usage_text, stdout);
  } else {
    return usage_error("help: unknown command '" + args[0] + "'");
  }
  return 0;
}

int run(const std::vector<std::string> &args) {
  if (args.empty()) return usage_error("no COMMAND given");
  const std::string &cmd = args[0];
  // The command's own name is dropped, so parse_options() sees only what follows it and does not
  // take the name for a file.
  std::vector<std::string> rest(args.begin() + 1, args.end());
  if (cmd == "-h" || cmd == "--help" || cmd == "help") return run_help(rest);
  if (cmd == "--version") {
    std::fputs(version_text, stdout);
    return 0;
  }
  if (cmd == "check") return run_check(rest);
  if (cmd == "optimize") return run_optimize(rest);
  return usage_error("unknown command '" + cmd + "'");
}

}  // namespace

// The argc test has to come first: without arguments argv[1] is a null pointer, from which a
// string_view may not be made. The heap and the signal handling are set up before run(), which may
// start workers. An exception that reaches this point becomes a message and status 1, which keeps
// 2 for usage errors.
int main(int argc, char **argv) {
  // The heap's large first block and huge pages serve a run of the
  // optimizer; the check's allocations are small and many, and would pay for
  // zeroing huge pages they hardly use.
  if (argc < 2 || std::string_view(argv[1]) != "check") quire_cli::prepare_heap();
  quire_cli::install_signal_cleanup();
  try {
    // argv[0], the program's name, is left out, so args[0] in run() is the command.
    return run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const std::exception &e) {
    std::fprintf(stderr, "quire: %s\n", e.what());
    return 1;
  }
}
