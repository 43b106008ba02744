// The places of one byte string in the input, found by a single forward
// search and kept from the lowest place still asked for up to the furthest
// place searched. The object scan asks for "obj" and "stream" at rising
// places and finds "endobj" and "endstream" among the same places (each ends
// with the shorter string); the two lists are partners, which gather each
// other's places as they search, so that the scan reads the input about once
// instead of four times.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace quire {

struct hit_list {
  const unsigned char *data = nullptr;
  std::int64_t n = 0;              // length of data
  const char *needle = nullptr;    // at least one byte
  std::int64_t len = 0;            // its length
  std::size_t cap = 0;             // most places kept at once

  std::vector<std::int64_t> hits;  // places found, rising; those before head are dropped
  std::size_t head = 0;
  std::int64_t base = 0;           // every place in [base, searched) is in hits[head..]
  std::int64_t searched = 0;
  bool direct = false;             // the list outgrew cap: every answer comes from the input

  // A list of another needle over the same data, or null. While this list
  // searches on, the partner's places met on the way are kept for it, so
  // that one reading of the input serves both.
  hit_list *partner = nullptr;
};

// 'pair_hit_lists()' - make a and b (over the same data) partners.
void pair_hit_lists(hit_list &a, hit_list &b);

// Places kept by default: a few per object in ordinary files; files made of
// the string over and over are searched directly instead.
inline constexpr std::size_t hit_list_cap = 1 << 16;

// 'make_hit_list()' - an empty list for needle (len bytes) over data[0, n).
hit_list make_hit_list(const unsigned char *data, std::int64_t n, const char *needle,
                       std::int64_t len, std::size_t cap = hit_list_cap);

// 'hit_at_or_after()' - the first place p >= start (0 when start is
// negative) at which the needle stands, or -1: find_bytes(data, n, start,
// n - len, needle, len).
std::int64_t hit_at_or_after(hit_list &h, std::int64_t start);

// 'drop_hits_before()' - forget the places below pos; a later question that
// starts below pos is answered from the input.
void drop_hits_before(hit_list &h, std::int64_t pos);

}  // namespace quire
