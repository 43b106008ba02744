// The object scan: every indirect object of the input found by keyword search
// alone, without cross-reference data or /Length values (ISO 32000-1, 7.3.10
// and 7.3.8).
#include <algorithm>
#include <cstring>
#include <new>

#include "search/hit_list.h"
#include "analyze/obj_table.h"
#include "core/huge_pages.h"
#include "lex/char_class.h"
#include "lex/dict_text.h"
#include "lex/scan.h"
#include "lex/string_end.h"
#include "lex/white_space.h"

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
  spell_out_text(e);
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

// The searches of one scan. The places of "obj" serve the headers and, as
// the ends of "endobj", the object ends; the places of "stream" serve the
// stream keywords and, as the ends of "endstream", the data ends. Each
// keyword search remembers its last answer (see keyword_finder), since
// objects inside stream data ask again from within the same range.
struct keyword_memo {
  std::int64_t from = -1;   // start of the remembered search, -1 for none
  std::int64_t found = -1;  // its answer
};

struct scan_finders {
  const unsigned char *input;
  std::int64_t len;
  hit_list obj, stream;
  keyword_memo endobj, stream_kw, endstream;
};

// 'remembered()' - whether the memo answers a search from start: it began
// at or before start and found nothing in [from, start).
bool remembered(const keyword_memo &m, std::int64_t start) {
  return m.from >= 0 && m.from <= start && (m.found < 0 || m.found >= start);
}

bool word_before(const unsigned char *input, std::int64_t x) {
  return x > 0 && is_word_char(input[x - 1]);
}

bool word_after(const unsigned char *input, std::int64_t len, std::int64_t end) {
  return end < len && is_word_char(input[end]);
}

// 'inside_string_or_comment()' - whether the position to lies inside a
// literal or hex string or a comment, reading from the position from on.
bool inside_string_or_comment(const unsigned char *input, std::int64_t from, std::int64_t to) {
  for (std::int64_t i = from; i < to;) {
    std::int64_t end;
    switch (input[i]) {
      case '(': end = literal_string_end(input, to, i); break;
      case '%': end = comment_end(input, to, i); if (end >= to) return true; break;
      case '<':
        if (i + 1 < to && input[i + 1] == '<') {
          i += 2;
          continue;
        }
        end = hex_string_read_end(input, to, i);
        if (end == to && input[to - 1] != '>') return true;  // open up to the header
        break;
      default: ++i; continue;
    }
    if (end < 0) return true;
    i = end;
  }
  return false;
}

// 'next_endobj()' - find_kw(input, len, start, "endobj").
std::int64_t next_endobj(scan_finders &f, std::int64_t start) {
  if (remembered(f.endobj, start)) return f.endobj.found;
  std::int64_t h = hit_at_or_after(f.obj, start + 3);
  while (h >= 0 && !(std::memcmp(f.input + h - 3, "end", 3) == 0 && !word_before(f.input, h - 3) &&
                     !word_after(f.input, f.len, h + 3)))
    h = hit_at_or_after(f.obj, h + 1);
  f.endobj = {start, h < 0 ? -1 : h - 3};
  return f.endobj.found;
}

// 'next_stream()' - find_kw(input, len, start, "stream").
std::int64_t next_stream(scan_finders &f, std::int64_t start) {
  if (remembered(f.stream_kw, start)) return f.stream_kw.found;
  std::int64_t h = hit_at_or_after(f.stream, start);
  while (h >= 0 && (word_before(f.input, h) || word_after(f.input, f.len, h + 6)))
    h = hit_at_or_after(f.stream, h + 1);
  f.stream_kw = {start, h};
  return h;
}

// 'next_endstream()' - the first "endstream" at or after start that no
// letter or digit follows, whatever byte precedes it.
std::int64_t next_endstream(scan_finders &f, std::int64_t start) {
  if (remembered(f.endstream, start)) return f.endstream.found;
  std::int64_t h = hit_at_or_after(f.stream, start + 3);
  while (h >= 0 && !(std::memcmp(f.input + h - 3, "end", 3) == 0 && !word_after(f.input, f.len, h + 6)))
    h = hit_at_or_after(f.stream, h + 1);
  f.endstream = {start, h < 0 ? -1 : h - 3};
  return f.endstream.found;
}

// 'next_header_before()' - the header position of the first object header
// whose "obj" keyword lies in [from, limit), when it ends the object whose
// body begins at from: it does not stand inside a string or a comment of
// that body. -1 otherwise. Only the first header is looked at, so that the
// bytes read for it are never read again for an object further on.
std::int64_t next_header_before(scan_finders &f, std::int64_t from, std::int64_t limit) {
  for (std::int64_t k = hit_at_or_after(f.obj, from); k >= 0 && k + 3 <= limit; k = hit_at_or_after(f.obj, k + 1)) {
    if (!kw_at(f.input, k, f.len, "obj")) continue;
    std::int64_t num = 0, gen = 0;
    const std::int64_t h = parse_obj_head(f.input, k, &num, &gen);
    if (h < from || num < 1) continue;
    return inside_string_or_comment(f.input, from, h) ? -1 : h;
  }
  return -1;
}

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
  // Room for an object every 200 bytes, up to a million: the table then
  // rarely moves while it grows (the room not used is never touched, so it
  // costs address space only). Without the room it grows as it must.
  try {
    table.entries.reserve(static_cast<std::size_t>(std::min<std::int64_t>(len / 200, 1 << 20)));
    prefer_huge_pages(table.entries.data(), table.entries.capacity() * sizeof(obj_entry));
  } catch (const std::bad_alloc &) {
  }
  scan_finders f{input, len, make_hit_list(input, len, "obj", 3), make_hit_list(input, len, "stream", 6),
                 {}, {}, {}};
  pair_hit_lists(f.obj, f.stream);

  for (std::int64_t p = hit_at_or_after(f.obj, 0); p >= 0 && p <= len - 4;
       p = hit_at_or_after(f.obj, p + 1)) {
    // Every later search starts after p.
    drop_hits_before(f.obj, p + 1);
    drop_hits_before(f.stream, p + 1);

    // The keyword and its header: "NUM GEN obj", with NUM at least 1. A
    // keyword glued to bytes that are no letter or digit but no delimiter
    // or white-space either (a damaged header's "obj\xBA\xA4") is one token
    // with them, no keyword, as readers read it: no object begins there.
    if (!kw_at(input, p, len, "obj") || (p + 3 < len && is_regular(input[p + 3]))) continue;
    std::int64_t num = 0, gen = 0;
    std::int64_t h = parse_obj_head(input, p, &num, &gen);
    if (h < 0 || num < 1) continue;

    obj_entry e;
    e.num = num;
    e.gen = gen;
    e.header_pos = h;

    // The body: a dictionary when "<<" follows after white-space.
    const std::int64_t b = p + 3;
    const std::int64_t q = skip_pdf_ws(input, len, b);
    const bool is_dict = q + 1 < len && input[q] == '<' && input[q + 1] == '<';
    if (is_dict) e.dict_pos = q;

    // The end: the first endobj after the header, or the next object's
    // header when that comes first (an endobj is missing); a stream keyword
    // after that header is the next object's. Without either, no object.
    std::int64_t end = next_endobj(f, b);
    std::int64_t s = is_dict ? next_stream(f, q) : -1;
    if (s >= 0 && ((end >= 0 && s + 6 > end) || !has_stream_after(input, q, s))) s = -1;
    const std::int64_t next = next_header_before(f, b, s >= 0 ? s : end >= 0 ? end : len);
    if (next >= 0) {
      s = -1;
      end = next;
    }
    if (end < 0) continue;
    e.endobj_pos = end;
    e.end_pos = next >= 0 ? end : end + 6;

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
      std::int64_t z = next_endstream(f, e.data_start);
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
