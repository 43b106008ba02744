// The objects of the checked file by number, through its cross-reference
// data: an object at an offset, or a member of an object stream (which is
// decoded when a member is first asked for, and kept among the last few).
#pragma once

#include <cstdint>
#include <vector>

#include "check/check_fault.h"
#include "xref/object_at.h"
#include "xref/object_stream.h"
#include "xref/xref_data.h"

namespace quire {

// An object's value. t and the positions stay valid until the next read.
struct object_view {
  bool found = false;
  const unsigned char *t = nullptr;  // the text the positions count from
  std::int64_t value_pos = 0;
  std::int64_t value_end = 0;        // just past the value
  bool is_stream = false;
  // Where it stands in the file: the number of the object itself, or of
  // the object stream that holds it.
  std::int64_t unit = -1;
};

class object_reader {
 public:
  object_reader(const unsigned char *t, std::int64_t len, const xref_data &x) : t_(t), len_(len), x_(x) {}

  // 'read()' - the object numbered num as its newest entry gives it; not
  // found when the entry is free or missing, or the object is not where the
  // entry says (a fault is added once per object stream that cannot be
  // read).
  object_view read(std::int64_t num, fault_list &faults);

  // 'size_stream()' - take a stream's /Length from the object its
  // length_ref names, when that is a number.
  void size_stream(indirect_object &o) const;

  // 'member_at()' - whether object stream stream holds num as its member
  // at index (the stream is decoded as read() would).
  bool member_at(std::int64_t stream, std::int64_t index, std::int64_t num, fault_list &faults);

 private:
  struct decoded {
    std::int64_t num = -1;
    bool ok = false;
    std::vector<unsigned char> data;  // decoded bytes
    std::int64_t first = 0;
    std::vector<object_stream_pair> pairs;
    std::uint64_t used = 0;  // when it was last asked for
  };

  // 'stream()' - the decoded object stream num, from the cache or decoded
  // now; null when it cannot be read.
  decoded *stream(std::int64_t num, fault_list &faults);

  const unsigned char *t_;
  std::int64_t len_;
  const xref_data &x_;
  std::vector<decoded> cache_;
  std::vector<std::int64_t> unreadable_;  // object streams reported already
  std::uint64_t clock_ = 0;
};

// 'collect_references()' - the object numbers of the references "N G R" in
// t[from, to), outside strings and comments, appended to out.
void collect_references(const unsigned char *t, std::int64_t from, std::int64_t to, std::vector<std::int64_t> &out);

}  // namespace quire
