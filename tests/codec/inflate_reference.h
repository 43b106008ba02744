// Reference decoders for the tests: the two decoders written the plain way,
// one bit at a time against the canonical first code of each length, with the
// code tables built per block. They serve as the oracle that the library's
// table-driven decoders must match exactly, on damaged input too: result,
// out length and every byte written to the destination.
#pragma once

#include <cstdint>
#include <vector>

namespace quire_test::ref {

// Decodes DEFLATE twice, with two separate sets of types and functions that share just these
// tables. decompress() checks the zlib header, then runs stored(), fixed() or dynamic() on one bd
// until the last block or a fault; the bd carries bit buffer, input position and output count from
// block to block. Input that ends inside a bit read is thrown as shortfall, while data errors and
// lack of room come back as codes. inflate() reads the raw stream through a qv, which has an error
// flag instead of exceptions, and turns every failure into -1.
inline constexpr int len_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                     31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
// Indexed by symbol - 257 like the bases: symbol 265 is index 8, base 11 with 1 extra bit, so
// length 11 or 12.
inline constexpr int len_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
inline constexpr int dist_base[30] = {1,    2,    3,    4,    5,    7,     9,     13,    17,  25,
                                      33,   49,   65,   97,   129,  193,   257,   385,   513, 769,
                                      1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
inline constexpr int dist_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};
inline constexpr int cl_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// ---- The bounded zlib decoder ----------------------------------------------

struct shortfall {};

struct bd {
  const unsigned char *in;
  std::uint64_t in_len, in_pos = 0;
  std::int32_t acc = 0, cnt = 0;
  unsigned char *out;
  bool count_only;
  std::uint64_t cap, count = 0;

  // A byte is loaded only while bits are lacking, so at most 7 remain buffered after a call. A
  // need of 0 reads nothing and gives 0, which the codes without extra bits rely on.
  int bits(int need) {
    while (cnt < need) {
      if (in_pos == in_len) throw shortfall{};
      acc |= static_cast<std::int32_t>(in[in_pos++]) << cnt;
      cnt += 8;
    }
    int v = acc & ((1 << need) - 1);
    acc >>= need;
    cnt -= need;
    return v;
  }
};

struct table {
  short count[16];
  short symbol[288];
};

// Returns 0 for a complete code or no codes at all, a positive number for an incomplete code, a
// negative one for an over-subscribed code. The symbols end up sorted by length, then by value.
inline int construct(table &h, const short *lengths, int n) {
  for (auto &c : h.count) c = 0;
  for (int i = 0; i < n; ++i) h.count[lengths[i]]++;
  if (h.count[0] == n) return 0;
  int left = 1;
  for (int len = 1; len < 16; ++len) {
    // left is the number of unused codes at this length: three 1-bit codes give 2 - 3 = -1, a lone
    // one leaves 1, which later lengths keep doubling.
    left = left * 2 - h.count[len];
    if (left < 0) return left;
  }
  short offs[16];
  offs[1] = 0;
  for (int len = 1; len < 15; ++len) offs[len + 1] = static_cast<short>(offs[len] + h.count[len]);
  for (int i = 0; i < n; ++i)
    if (lengths[i] != 0) h.symbol[offs[lengths[i]]++] = static_cast<short>(i);
  return left;
}

// Walks the lengths with first as the lowest code of each and index as its place in symbol. With
// one 1-bit and two 2-bit codes, the bits 1, 0 fail at length 1, then first is 2, code is 2 and
// index is 1, giving symbol[1].
inline int decode(bd &s, const table &h) {
  int code = 0, first = 0, index = 0;
  for (int len = 1; len < 16; ++len) {
    code |= s.bits(1);
    int c = h.count[len];
    if (code - c < first) return h.symbol[index + code - first];
    index += c;
    first = (first + c) * 2;
    code *= 2;
  }
  // Reached after 15 bits without a match; if the input ends sooner, bits() throws and the outcome
  // is a shortfall instead.
  return -10;
}

inline int codes(bd &s, const table &lit, const table &dist) {
  for (;;) {
    int sym = decode(s, lit);
    if (sym < 0) return sym;
    if (sym < 256) {
      if (!s.count_only) {
        // Room is tested only when a byte is due, so a block may fill the destination exactly and
        // still read its end-of-block.
        if (s.count == s.cap) return 1;
        s.out[s.count] = static_cast<unsigned char>(sym);
      }
      s.count++;
    } else if (sym == 256) {
      return 0;
    } else {
      if (sym > 285) return -10;
      std::uint64_t len = len_base[sym - 257] + s.bits(len_extra[sym - 257]);
      int d = decode(s, dist);
      if (d < 0) return d;
      std::uint64_t distance = dist_base[d] + s.bits(dist_extra[d]);
      // Tested before the room, so a match that is both too far and too long counts as a data
      // error.
      if (distance > s.count) return -11;
      if (s.count_only) {
        s.count += len;
      } else {
        if (s.count + len > s.cap) return 1;
        while (len--) {
          // Byte by byte, because source and destination may overlap: distance 1 after "A" repeats
          // the A.
          s.out[s.count] = s.out[s.count - distance];
          s.count++;
        }
      }
    }
  }
}

// Block results: 0 done, 1 full, -1 input short (for stored), other data error.
inline int stored(bd &s) {
  // The buffered bits are the rest of a byte already taken, so in_pos stands at LEN.
  s.acc = s.cnt = 0;
  if (s.in_len - s.in_pos < 4) return -1;
  unsigned len = s.in[s.in_pos] | s.in[s.in_pos + 1] << 8;
  if (s.in[s.in_pos + 2] != (~len & 0xFF) || s.in[s.in_pos + 3] != ((~len >> 8) & 0xFF)) return -2;
  s.in_pos += 4;
  if (s.in_len - s.in_pos < len) return -1;
  if (s.count_only) {
    s.count += len;
  } else {
    if (s.count + len > s.cap) return 1;
    for (unsigned i = 0; i < len; ++i) s.out[s.count++] = s.in[s.in_pos + i];
  }
  s.in_pos += len;
  return 0;
}

inline int fixed(bd &s) {
  short l[288];
  table lit, dist;
  // Symbols 286 and 287 need lengths to give the others their right codes; codes() refuses them
  // when they are decoded.
  for (int i = 0; i < 288; ++i) l[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
  construct(lit, l, 288);
  for (int i = 0; i < 30; ++i) l[i] = 5;
  // 30 of 32 possible 5-bit codes are used, so the result is positive and ignored; patterns 30 and
  // 31 fail in decode().
  construct(dist, l, 30);
  return codes(s, lit, dist);
}

inline int dynamic(bd &s) {
  // Room for the largest accepted header, 286 + 30 = 316 lengths.
  short lengths[320];
  table lit, dist;
  int nlen = s.bits(5) + 257, ndist = s.bits(5) + 1, ncode = s.bits(4) + 4;
  if (nlen > 286 || ndist > 30) return -3;
  int i = 0;
  for (; i < ncode; ++i) lengths[cl_order[i]] = static_cast<short>(s.bits(3));
  for (; i < 19; ++i) lengths[cl_order[i]] = 0;
  // lit serves here for the code-length code and is rebuilt below. All-zero lengths pass this test
  // too, and then the first decode() finds no match.
  if (construct(lit, lengths, 19) != 0) return -4;
  i = 0;
  while (i < nlen + ndist) {
    int sym = decode(s, lit);
    if (sym < 0) return sym;
    if (sym < 16) {
      lengths[i++] = static_cast<short>(sym);
    } else {
      int len = 0, rep;
      if (sym == 16) {
        if (i == 0) return -5;
        len = lengths[i - 1];
        rep = 3 + s.bits(2);
      } else if (sym == 17) {
        rep = 3 + s.bits(3);
      } else {
        rep = 11 + s.bits(7);
      }
      // Both lists form one sequence, so a run may cross from the literal/length lengths into the
      // distance lengths, but not pass the end.
      if (i + rep > nlen + ndist) return -6;
      while (rep--) lengths[i++] = static_cast<short>(len);
    }
  }
  if (lengths[256] == 0) return -9;
  int err = construct(lit, lengths, nlen);
  // An incomplete code is accepted only when it is a single 1-bit code: then every length is 0 or
  // 1. A single 2-bit code is refused.
  if (err < 0 || (err > 0 && nlen != lit.count[0] + lit.count[1])) return -7;
  err = construct(dist, lengths + nlen, ndist);
  if (err < 0 || (err > 0 && ndist != dist.count[0] + dist.count[1])) return -8;
  return codes(s, lit, dist);
}

// The reference of inflate_decompress.
inline std::int32_t decompress(const unsigned char *src, std::uint64_t src_len, unsigned char *dst,
                               std::uint64_t cap, std::uint64_t *out_len) {
  *out_len = 0;
  if (src_len < 2 || cap > (std::uint64_t{1} << 30) || (src[0] & 15) != 8 || (src[1] & 0x20)) return -1;
  bd s{src + 2, src_len - 2};
  // The all-ones pointer asks for counting only; dst is then not written and cap does not limit
  // the count.
  s.count_only = dst == reinterpret_cast<unsigned char *>(~std::uintptr_t{0});
  s.out = dst;
  s.cap = cap;
  try {
    int last, err;
    do {
      last = s.bits(1);
      int type = s.bits(2);
      err = type == 0 ? stored(s) : type == 1 ? fixed(s) : type == 2 ? dynamic(s) : -12;
      if (err != 0) break;
    } while (!last);
    // Lack of room or input leaves the length at 0. Other faults fall through and report 0 with
    // the bytes decoded before them.
    if (err == 1 || err == -1) return -1;
    *out_len = s.count;
    return 0;
  } catch (shortfall) {
    return -1;
  }
}

// ---- The raw stream inflater ------------------------------------------------

struct qv {
  const unsigned char *data;
  std::uint64_t pos, len;
  int error;
  std::uint64_t bitbuf = 0;
  int bitcnt = 0;

  // On short input the 0 returned looks like a valid value, so callers must test error, which
  // stays set once raised.
  std::uint32_t in_bits(int n) {
    while (bitcnt < n) {
      if (pos == len) {
        error = 1;
        return 0;
      }
      bitbuf |= static_cast<std::uint64_t>(data[pos++]) << bitcnt;
      bitcnt += 8;
    }
    auto v = static_cast<std::uint32_t>(bitbuf & ((1u << n) - 1));
    bitbuf >>= n;
    bitcnt -= n;
    return v;
  }
};

struct huff {
  int count[16], first[16], offset[16];
  unsigned short symbol[288];
};

// Only an over-subscribed code fails; unlike dynamic() above, incomplete codes are accepted here.
inline int huff_build(qv &in, huff &t, const int *lengths, int n) {
  for (int i = 0; i < 16; ++i) t.count[i] = t.first[i] = t.offset[i] = 0;
  for (int i = 0; i < n; ++i)
    if (lengths[i] > 0) t.count[lengths[i]]++;
  int spare = 1;
  for (int len = 1; len < 16; ++len) {
    spare = spare * 2 - t.count[len];
    if (spare < 0) {
      in.error = 1;
      return 0;
    }
  }
  for (int len = 1; len < 15; ++len) {
    t.first[len + 1] = (t.first[len] + t.count[len]) * 2;
    t.offset[len + 1] = t.offset[len] + t.count[len];
  }
  int next[16];
  for (int i = 0; i < 16; ++i) next[i] = t.offset[i];
  for (int i = 0; i < n; ++i)
    if (lengths[i] > 0) t.symbol[next[lengths[i]]++] = static_cast<unsigned short>(i);
  return 1;
}

inline int huff_decode(qv &in, const huff &t) {
  int code = 0;
  for (int len = 1; len < 16; ++len) {
    code = code * 2 + static_cast<int>(in.in_bits(1));
    if (in.error) return -1;
    // Fixed 'A' is code 113 at length 8: first is 48 and offset is 24, so the index is 24 + 113 -
    // 48 = 89, which holds 65.
    if (code >= t.first[len] && code < t.first[len] + t.count[len])
      return t.symbol[t.offset[len] + code - t.first[len]];
  }
  in.error = 1;
  return -1;
}

inline int symbols(qv &in, const huff &lit, const huff &dist, unsigned char *dst, std::uint64_t &pos,
                   std::uint64_t cap) {
  for (;;) {
    int sym = huff_decode(in, lit);
    if (sym < 0) return 0;
    if (sym < 256) {
      if (pos >= cap) return 0;
      dst[pos++] = static_cast<unsigned char>(sym);
    } else if (sym == 256) {
      return 1;
    } else {
      if (sym > 285) return 0;
      // A failed read here is caught by the error test in the next huff_decode().
      std::uint64_t length = len_base[sym - 257] + in.in_bits(len_extra[sym - 257]);
      int d = huff_decode(in, dist);
      if (d < 0 || d > 29) return 0;
      std::uint64_t distance = dist_base[d] + in.in_bits(dist_extra[d]);
      if (in.error) return 0;
      // Both tests precede the copy, so a refused match writes nothing. pos spans blocks, letting
      // a distance reach into earlier ones.
      if (distance > pos || pos + length > cap) return 0;
      for (std::uint64_t i = 0; i < length; ++i, ++pos) dst[pos] = dst[pos - distance];
    }
  }
}

inline std::int64_t inflate(const unsigned char *src, std::uint64_t src_len, unsigned char *dst,
                            std::uint64_t cap) {
  qv in{src, 0, src_len, 0};
  std::uint64_t pos = 0;
  for (;;) {
    std::uint32_t h = in.in_bits(3);
    if (in.error) return -1;
    // Bit 0 of h marks the last block and the upper two are the type: h = 3 is a final fixed
    // block.
    int type = static_cast<int>(h >> 1);
    if (type == 0) {
      in.bitbuf = 0;
      in.bitcnt = 0;
      if (in.len - in.pos < 4) return -1;
      unsigned len = src[in.pos] | src[in.pos + 1] << 8;
      unsigned nlen = src[in.pos + 2] | src[in.pos + 3] << 8;
      in.pos += 4;
      if (nlen != (~len & 0xFFFF) || in.len - in.pos < len || pos + len > cap) return -1;
      for (unsigned i = 0; i < len; ++i) dst[pos++] = src[in.pos++];
    } else if (type == 1 || type == 2) {
      huff lit, dist;
      // 288 + 30 lengths for the fixed code; a dynamic header needs at most 316.
      int all[318];
      int nlit = 288, ndist = 30;
      if (type == 1) {
        for (int i = 0; i < 288; ++i) all[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
        for (int i = 0; i < 30; ++i) all[288 + i] = 5;
      } else {
        nlit = 257 + static_cast<int>(in.in_bits(5));
        ndist = 1 + static_cast<int>(in.in_bits(5));
        int ncode = 4 + static_cast<int>(in.in_bits(4));
        if (in.error || nlit > 286 || ndist > 30) return -1;
        int cl[19] = {};
        for (int i = 0; i < ncode; ++i) cl[cl_order[i]] = static_cast<int>(in.in_bits(3));
        if (in.error) return -1;
        huff clt;
        if (!huff_build(in, clt, cl, 19)) return -1;
        int i = 0;
        while (i < nlit + ndist) {
          int sym = huff_decode(in, clt);
          if (sym < 0) return -1;
          if (sym < 16) {
            all[i++] = sym;
            continue;
          }
          int v = 0, rep;
          if (sym == 16) {
            if (i == 0) return -1;
            v = all[i - 1];
            rep = 3 + static_cast<int>(in.in_bits(2));
          } else if (sym == 17) {
            rep = 3 + static_cast<int>(in.in_bits(3));
          } else {
            rep = 11 + static_cast<int>(in.in_bits(7));
          }
          if (in.error || i + rep > nlit + ndist) return -1;
          while (rep--) all[i++] = v;
        }
        if (in.error) return -1;
      }
      const int *dl = type == 1 ? all + 288 : all + nlit;
      if (!huff_build(in, lit, all, nlit) || !huff_build(in, dist, dl, ndist)) return -1;
      if (!symbols(in, lit, dist, dst, pos, cap)) return -1;
    } else {
      return -1;
    }
    if (h & 1) return static_cast<std::int64_t>(pos);
  }
}

}  // namespace quire_test::ref
