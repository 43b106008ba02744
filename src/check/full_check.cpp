// The complete check: the header check first, then the file's structures in
// the order a viewer meets them.
#include "check/full_check.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>

#include "check/check_context.h"
#include "check/header_check.h"
#include "core/error.h"
#include "core/file_bytes.h"
#include "core/format_text.h"
#include "core/heap_block.h"
#include "lex/char_class.h"
#include "xref/read_xref.h"

namespace quire {

namespace {

// 'read_whole()' - the bytes of the file at path and their count; empty
// when it cannot be read.
file_bytes read_whole(const char *path, std::int64_t &len) {
  len = 0;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  struct stat st;
  file_bytes bytes;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    const auto size = static_cast<std::size_t>(st.st_size);
    bytes = file_bytes::map_file(fd, size);
    if (!bytes) {
      heap_block<unsigned char> block = heap_alloc<unsigned char>(size + 1);
      std::size_t got = 0;
      while (got < size) {
        const ssize_t n = ::read(fd, block.get() + got, size - got);
        if (n <= 0) break;
        got += static_cast<std::size_t>(n);
      }
      if (got == size) {
        block[size] = 0;
        bytes = file_bytes(std::move(block));
      }
    }
    if (bytes) len = static_cast<std::int64_t>(size);
  }
  ::close(fd);
  return bytes;
}

// Files of this many objects or more have their objects brought in by a
// second thread while the check reads them.
constexpr std::size_t read_ahead_objects = 8192;

// A thread that reads the first bytes of every object of the file, in file
// order, so that the page faults of the mapping and the cache misses of the
// objects' first lines are taken beside the walks instead of in their way:
// the walks read the objects in about that order, and on a large file
// waiting for memory is most of their time. Without a thread (the system
// refuses one) the walks wait themselves.
class read_ahead {
 public:
  read_ahead(const unsigned char *t, std::int64_t len, const std::vector<placed_object> &objects) {
    if (objects.size() < read_ahead_objects) return;
    try {
      worker_ = std::thread([this, t, len, &objects] {
        unsigned sum = 0;
        for (const placed_object &o : objects) {
          if (stop_.load(std::memory_order_relaxed)) break;
          sum += *static_cast<const volatile unsigned char *>(t + o.offset);
          if (o.offset + 64 < len) sum += *static_cast<const volatile unsigned char *>(t + o.offset + 64);
        }
        sink_ = sum;
      });
    } catch (const std::system_error &) {
    }
  }
  ~read_ahead() {
    stop_.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) worker_.join();
  }
  read_ahead(const read_ahead &) = delete;
  read_ahead &operator=(const read_ahead &) = delete;

 private:
  std::thread worker_;
  std::atomic<bool> stop_{false};
  unsigned sink_ = 0;
};

// 'check_pages()' - /N and /O against the page tree.
void check_pages(check_context &c) {
  const auto pages = static_cast<std::int64_t>(c.tree.pages.size());
  if (pages == 0) return;
  if (c.lin.pages >= 0 && c.lin.pages != pages)
    c.out.error(format_text("/N is %ld, but the page tree holds %ld pages", static_cast<long>(c.lin.pages),
                            static_cast<long>(pages)),
                c.lin.num, c.lin.start);
  if (c.lin.first_page >= 0 && c.lin.first_page != c.tree.pages[0])
    c.out.error(format_text("/O is %ld, but the first page's page object is object %ld",
                            static_cast<long>(c.lin.first_page), static_cast<long>(c.tree.pages[0])),
                c.lin.num, c.lin.start);
  if (c.lin.first_page_number != 0)
    c.out.deviation(format_text("/P gives page %ld as the first page; the hint tables are checked as if it were "
                                "page 0",
                                static_cast<long>(c.lin.first_page_number)),
                    c.lin.num, c.lin.start);
  const xref_entry *e = xref_find(c.x, c.tree.pages[0]);
  if (e && e->kind == xref_kind::in_use) {
    c.first_page_offset = e->offset();
  } else if (e && e->kind == xref_kind::compressed) {
    c.out.error(format_text("the first page's page object (object %ld) is inside object stream %ld",
                            static_cast<long>(c.tree.pages[0]), static_cast<long>(e->stream_num())),
                c.tree.pages[0]);
  }
}

// 'check_file_end()' - nothing but an end of line after the last "%%EOF"
// that follows the last "startxref".
void check_file_end(check_context &c) {
  const startxref_at s = find_startxref(c.t, c.len);
  if (s.after < 0) return;
  std::int64_t i = s.after;
  while (i < c.len && is_pdf_ws(c.t[i])) ++i;
  if (i + 5 > c.len || std::memcmp(c.t + i, "%%EOF", 5) != 0) {
    c.out.deviation("the last \"startxref\" is not followed by \"%EOF\"", -1, s.after);
    return;
  }
  std::int64_t j = i + 5;
  while (j < c.len && is_pdf_ws(c.t[j])) ++j;
  if (j < c.len)
    c.out.deviation(format_text("%ld bytes follow the last \"%%%%EOF\" (from offset %ld)",
                                static_cast<long>(c.len - j), static_cast<long>(j)),
                    -1, j);
}

}  // namespace

void check_bytes_full(const unsigned char *t, std::int64_t len, std::vector<check_fault> &out,
                      const std::string *password) {
  check_context c(t, len, read_file_xref(t, len));
  const bool have_dict = read_linearization_params(t, len, c.lin, c.out);
  c.layout = build_object_layout(c.x, len);
  c.reader.set_layout(&c.layout);
  const read_ahead ahead(t, len, c.layout.objects);
  c.encryption = read_file_encryption(t, len, c.x, password);
  c.reader.set_encryption(&c.encryption);
  if (c.encryption.encrypted && !c.encryption.readable) {
    // One finding: nothing that is encrypted can be read.
    const encryption_status s = c.encryption.status;
    if (s == encryption_status::needs_password || s == encryption_status::wrong_password)
      c.out.error("cannot be checked without its password");
    else
      c.out.error("the file is encrypted and " + c.encryption.why + ": it cannot be checked");
    c.out.close();
    out = std::move(c.out.faults);
    return;
  }
  if (have_dict) check_xref_structure(c);

  // The pages, from the catalog the trailers name.
  const std::int64_t root = document_root(c);
  if (root >= 0) {
    if (read_page_tree(c.reader, root, static_cast<std::int64_t>(c.x.newest.size()) + 1, c.tree, c.out))
      check_pages(c);
  } else if (!c.x.sections.empty()) {
    c.out.error("no trailer names the document catalog (/Root)");
  }

  if (have_dict) {
    check_hint_stream(c);
    if (!c.tree.pages.empty()) {
      check_page_offsets(c);
      check_shared_objects(c);
      check_outline_table(c);
      check_part_structure(c);
    }
    check_xref_entries(c);
  }
  check_file_end(c);
  c.out.close();
  out = std::move(c.out.faults);
}

full_check_result check_file_full(const char *input_path, const std::string *password) {
  full_check_result r;
  try {
    r.linearized = check_header(input_path) == 1;
    if (!r.linearized) {
      r.message = g_err;
      return r;
    }
    std::int64_t len = 0;
    const file_bytes bytes = read_whole(input_path, len);
    if (!bytes) {
      r.faults.push_back({fault_grade::error, format_text("the file cannot be read in full"), -1, -1,
                          hint_table::none, -1});
      return r;
    }
    check_bytes_full(bytes.get(), len, r.faults, password);
  } catch (const std::bad_alloc &) {
    r.faults.push_back({fault_grade::error, "the check ran out of memory", -1, -1, hint_table::none, -1});
  } catch (...) {
    r.faults.push_back({fault_grade::error, "the check failed unexpectedly", -1, -1, hint_table::none, -1});
  }
  clear_error();
  return r;
}

}  // namespace quire
