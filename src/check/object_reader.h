// The objects of the checked file by number, through its cross-reference
// data: an object at an offset, or a member of an object stream (which is
// decoded when a member is first asked for, and kept among the last few).
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "check/check_fault.h"
#include "check/object_layout.h"
#include "lex/dict_entries.h"
#include "xref/object_at.h"
#include "xref/object_stream.h"
#include "xref/standard_security.h"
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

// Where an object's value begins: t[pos] is its first byte, t[0, len) the
// text it lies in (the file, or an object stream's decoded data) up to where
// the next object begins, when that is known.
struct object_start {
  bool found = false;
  const unsigned char *t = nullptr;
  std::int64_t len = 0;
  std::int64_t pos = 0;
  std::int64_t unit = -1;  // as object_view::unit
  std::int64_t offset = -1;  // the object's offset in the file, or -1 in an object stream
  bool exact = false;        // its header begins at that offset (not after white-space there)
};

class object_reader {
 public:
  object_reader(const unsigned char *t, std::int64_t len, const xref_data &x) : t_(t), len_(len), x_(x) {}

  // 'set_encryption()' - decrypt object streams with f (which must outlive
  // the reader) before decoding them.
  void set_encryption(const file_encryption *f) { encryption_ = f; }

  // 'set_layout()' - where each object ends (which must outlive the
  // reader): an object's value is read no further than the next object.
  void set_layout(const object_layout *l) { layout_ = l; }

  // 'read()' - the object numbered num as its newest entry gives it; not
  // found when the entry is free or missing, or the object is not where the
  // entry says (a fault is added once per object stream and per object that
  // cannot be read). With entries, the top-level entries of a dictionary
  // value, split in the same pass (positions from the value's "<<" in t).
  object_view read(std::int64_t num, fault_list &faults, std::vector<dict_entry> *entries = nullptr);

  // 'start()' - where the value of object num begins, without reading it:
  // as read(), for callers that read the value themselves.
  object_start start(std::int64_t num, fault_list &faults);

  // 'unreadable_object()' - a fault, once, for an object whose value cannot be read.
  void unreadable_object(std::int64_t num, std::int64_t offset, fault_list &faults);

  // 'prefetch()' - ask the processor for the bytes where object num's
  // header stands, ahead of reading it: the walks read objects all over a
  // large file, and waiting for each in turn is most of their time.
  void prefetch(std::int64_t num) const {
    const xref_entry *e = xref_find(x_, num);
    if (e && e->kind == xref_kind::in_use && e->offset() >= 0 && e->offset() < len_) __builtin_prefetch(t_ + e->offset());
  }

  // 'slot()' - the index of num's newest entry among all entries, or
  // SIZE_MAX when there is none; 'slots()' - how many entries there are.
  std::size_t slot(std::int64_t num) const {
    const xref_entry *e = xref_find(x_, num);
    return e ? static_cast<std::size_t>(e - x_.entries.data()) : SIZE_MAX;
  }
  std::size_t slots() const { return x_.entries.size(); }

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
  const file_encryption *encryption_ = nullptr;
  const object_layout *layout_ = nullptr;
  std::vector<decoded> cache_;
  std::unordered_set<std::int64_t> unreadable_;  // object streams reported already
  std::unordered_set<std::int64_t> unreadable_objects_;
  // By object stream: the numbers of its members in index order, from when
  // it was first decoded.
  std::unordered_map<std::int64_t, std::vector<std::int64_t>> member_numbers_;
  // By entry index: twice where an in-use object's value begins, plus one
  // when its header is exactly at the entry's offset; 0 when not known yet,
  // -1 when the entry misses its object.
  std::vector<std::int64_t> value_start_;
  std::uint64_t clock_ = 0;
};

// 'collect_references()' - the object numbers of the references "N G R" in
// t[from, to), outside strings and comments, appended to out.
void collect_references(const unsigned char *t, std::int64_t from, std::int64_t to, std::vector<std::int64_t> &out);

}  // namespace quire
