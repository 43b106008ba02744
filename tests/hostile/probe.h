// One call of quire_optimize or quire_check, with what the caller needs to
// judge it, passed from a guarded child to the test as a line of text.
#pragma once

#include <sys/stat.h>

#include <cstring>
#include <string>

#include "../../fuzz/known_messages.h"
#include "core/error.h"
#include "quire.h"

namespace quire_hostile {

struct probe {
  int rc = -1;          // the call's result
  int out_check = -1;   // quire_check on the output after a successful optimize, else -1
  bool out_exists = false;
  std::string msg;      // quire_last_error() after the call
  quire::error_kind kind{};  // quire::last_error_kind() after the call
  std::string out_msg;  // quire_last_error() after the check of the output

  std::string serialize() const {
    return std::to_string(rc) + "\n" + std::to_string(out_check) + "\n" + (out_exists ? "1" : "0") + "\n" +
           std::to_string(static_cast<int>(kind)) + "\n" + msg + "\n" + out_msg;
  }
  static probe parse(const std::string &s) {
    probe p;
    std::size_t a = s.find('\n'), b = s.find('\n', a + 1), c = s.find('\n', b + 1), k = s.find('\n', c + 1),
                d = s.find('\n', k + 1);
    if (a == std::string::npos || b == std::string::npos || c == std::string::npos || k == std::string::npos ||
        d == std::string::npos)
      return p;
    p.rc = std::stoi(s.substr(0, a));
    p.out_check = std::stoi(s.substr(a + 1, b - a - 1));
    p.out_exists = s.substr(b + 1, c - b - 1) == "1";
    p.kind = static_cast<quire::error_kind>(std::stoi(s.substr(c + 1, k - c - 1)));
    p.msg = s.substr(k + 1, d - k - 1);
    p.out_msg = s.substr(d + 1);
    return p;
  }
  // For assertion messages.
  std::string describe() const {
    return "rc " + std::to_string(rc) + ", message '" + msg + "', output check " + std::to_string(out_check) +
           (out_msg.empty() ? "" : " ('" + out_msg + "')");
  }
};

inline bool file_exists(const std::string &path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// 'probe_optimize()' - optimize in to out (out is removed first); when that
// succeeds, check the output.
inline probe probe_optimize(const std::string &in, const std::string &out) {
  probe p;
  std::remove(out.c_str());
  p.rc = quire_optimize(in.c_str(), out.c_str());
  p.msg = quire_last_error();
  p.kind = quire::last_error_kind();
  p.out_exists = file_exists(out);
  if (p.rc == 1) {
    p.out_check = quire_check(out.c_str());
    p.out_msg = quire_last_error();
  }
  return p;
}

inline probe probe_check(const std::string &in) {
  probe p;
  p.rc = quire_check(in.c_str());
  p.msg = quire_last_error();
  p.kind = quire::last_error_kind();
  return p;
}

// 'sound_optimize()' - the run ended the way every run must: success with a
// linearized output and no message, or failure with a message of one of the
// optimizer's kinds, as the kind's format gives it, and no output file. Returns "" or what is wrong.
inline std::string sound_optimize(const probe &p) {
  if (p.rc == 1) {
    if (!p.msg.empty() || p.kind != quire::error_kind::none) return "success with a message: " + p.describe();
    if (!p.out_exists || p.out_check != 1) return "success without a linearized output: " + p.describe();
    return "";
  }
  if (p.rc != 0) return "result neither 0 nor 1: " + p.describe();
  if (p.out_exists) return "failure that left an output file: " + p.describe();
  if (!quire_fuzz::is_known_message(p.msg, p.kind, quire::error_source::optimize))
    return "failure without a known message: " + p.describe();
  return "";
}

inline std::string sound_check(const probe &p) {
  if (p.rc == 1)
    return p.msg.empty() && p.kind == quire::error_kind::none ? "" : "success with a message: " + p.describe();
  if (p.rc != 0) return "result neither 0 nor 1: " + p.describe();
  if (!quire_fuzz::is_known_message(p.msg, p.kind, quire::error_source::check))
    return "failure without a known message: " + p.describe();
  return "";
}

}  // namespace quire_hostile
