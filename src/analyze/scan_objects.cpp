// The object scan: every indirect object of the input found by keyword search
// alone, without cross-reference data or /Length values (ISO 32000-1, 7.3.10
// and 7.3.8).
#include <cstring>
#include <new>

#include "analyze/keyword_finder.h"
#include "analyze/obj_table.h"
#include "lex/char_class.h"
#include "lex/dict_text.h"
#include "lex/scan.h"

namespace quire {

namespace {

constexpr unsigned char CR = 0x0D;
constexpr unsigned char LF = 0x0A;

// 'copy_text()' - the entry's own copy of input[start, end). The lexical copy
// gives null for an empty range and for a heap that is exhausted; only the
// second can happen here, and it ends the run instead of leaving a hole.
void copy_text(obj_list &table, obj_entry &e, const unsigned char *input, std::int64_t start,
               std::int64_t end) {
  if (start < end) obj_list_charge_text(table, end - start);
  e.text = extract_dict_text(input, start, end, &e.text_len);
  if (!e.text && start >= 0 && start < end) throw std::bad_alloc();
}

// 'has_stream_after()' - whether the keyword "stream" at s belongs to the
// dictionary that opens at q: the last byte before s that is not standard
// white-space lies after q and is the ">" of a closing ">>".
bool has_stream_after(const unsigned char *input, std::int64_t q, std::int64_t s) {
  std::int64_t k = s - 1;
  if (k <= q) return false;
  while (is_std_ws(input[k])) {
    if (--k <= q) return false;
  }
  return input[k] == '>';
}

// 'stream_data_start()' - first data byte after the keyword "stream" at s.
// The end-of-line after the keyword (CR LF, LF or a lone CR, after optional
// blanks) is skipped; without an end-of-line exactly one byte is.
std::int64_t stream_data_start(const unsigned char *input, std::int64_t len, std::int64_t s) {
  std::int64_t r = s + 6;
  if (r >= len) return r;
  std::int64_t u = r;
  while (u < len && (input[u] == ' ' || input[u] == '\t')) ++u;
  if (u < len && (input[u] == CR || input[u] == LF)) r = u;
  if (input[r] == CR && r + 1 < len && input[r + 1] == LF) return r + 2;
  return r + 1;
}

// The remembering searches of one scan; each is asked from rising positions,
// so the whole scan reads the input a small number of times.
struct scan_finders {
  keyword_finder endobj, stream, endstream;
};

}  // namespace

// 'scan_objects()' - every indirect object of the input, in file order.
//
// Candidates are the places of the bytes "obj"; each is checked as a whole
// word with an object header before it. Scanning resumes right after each
// keyword, not after the object's endobj, so object headers that stand inside
// stream data are found too.
obj_list scan_objects(const unsigned char *input, std::int64_t len) {
  obj_list table;
  table.text_budget = text_budget_for(len);
  scan_finders f{make_keyword_finder(input, len, "endobj"), make_keyword_finder(input, len, "stream"),
                 make_keyword_finder(input, len, "endstream", true)};

  for (std::int64_t p = find_bytes(input, len, 0, len - 4, "obj", 3); p >= 0;
       p = find_bytes(input, len, p + 1, len - 4, "obj", 3)) {
    // The keyword and its header: "NUM GEN obj", with NUM at least 1.
    if (!kw_at(input, p, len, "obj")) continue;
    std::int64_t num = 0, gen = 0;
    std::int64_t h = parse_obj_head(input, p, &num, &gen);
    if (h < 0 || num < 1) continue;

    obj_entry e;
    e.num = num;
    e.gen = gen;
    e.header_pos = h;

    // The body: a dictionary when "<<" follows after white-space.
    const std::int64_t b = p + 3;
    std::int64_t q = b;
    while (q < len && is_pdf_ws(input[q])) ++q;
    const bool is_dict = q + 1 < len && input[q] == '<' && input[q + 1] == '<';
    if (is_dict) e.dict_pos = q;

    // The end: the first endobj after the header; without one, no object.
    const std::int64_t end = next_keyword(f.endobj, b);
    if (end < 0) continue;
    e.endobj_pos = end;
    e.end_pos = end + 6;

    std::int64_t s = is_dict ? next_keyword(f.stream, q) : -1;
    if (s >= 0 && (s + 6 > end || !has_stream_after(input, q, s))) s = -1;

    if (!is_dict) {
      copy_text(table, e, input, b, end);  // everything between "obj" and "endobj"
    } else if (s < 0) {
      copy_text(table, e, input, q, end);  // the dictionary and what follows it
    } else {
      e.stream_pos = s;
      e.has_stream = 1;
      e.data_start = stream_data_start(input, len, s);

      // The data ends at "endstream" (whatever byte precedes it, since many
      // producers write binary data right against it), else at endobj.
      std::int64_t z = next_keyword(f.endstream, e.data_start);
      if (z < 0 || z + 9 > end) z = end;

      // At most one end-of-line before it belongs to the keyword, not the data.
      if (e.data_start < z) {
        if (input[z - 1] == LF) {
          --z;
          e.eol = stream_eol::lf;
          if (e.data_start < z && input[z - 1] == CR) {
            --z;
            e.eol = stream_eol::crlf;
          }
        } else if (input[z - 1] == CR) {
          --z;
          e.eol = stream_eol::cr;
        }
      }
      e.data_end = z;
      e.data_len = e.stream_len = z - e.data_start;
      e.stream_data = input + e.data_start;
      copy_text(table, e, input, q, s);  // the dictionary and the white-space before "stream"
    }

    // Classification by the top-level /Type.
    if (e.text) {
      switch (check_dict_type(e.text_bytes(), e.text_len)) {
        case dict_page: e.is_page = 1; break;
        case dict_pages: e.is_pages = 1; break;
        case dict_catalog: e.is_catalog = 1; break;
        default: break;
      }
    }
    obj_list_push(table, std::move(e));
  }
  return table;
}

}  // namespace quire
