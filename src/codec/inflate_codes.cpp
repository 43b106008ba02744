// Decoding of a block's literal/length and distance symbols, and of the code
// lengths of a dynamic block header.
#include "codec/inflate_codes.h"

#include <cstring>

namespace quire {

namespace {

// The longest match of DEFLATE.
constexpr std::uint64_t max_match = 258;

constexpr std::uint64_t litlen_mask = (1u << huff_root_bits(huff_alphabet::litlen)) - 1;
constexpr std::uint64_t distance_mask = (1u << huff_root_bits(huff_alphabet::distance)) - 1;

// 'copy8()', 'copy4()' - eight or four bytes from src to dst, as one load
// and one store (the ranges may overlap: the load comes first).
inline void copy8(unsigned char *dst, const unsigned char *src) {
  std::uint64_t v;
  std::memcpy(&v, src, 8);
  std::memcpy(dst, &v, 8);
}
inline void copy4(unsigned char *dst, const unsigned char *src) {
  std::uint32_t v;
  std::memcpy(&v, src, 4);
  std::memcpy(dst, &v, 4);
}

// 'copy_match()' - append length bytes copied from distance bytes back
// (distance >= 1, and that many bytes before dst exist). Writes nothing past
// dst + length.
inline void copy_match(unsigned char *dst, std::uint64_t distance, std::uint64_t length) {
  const unsigned char *src = dst - distance;
  if (distance >= 8 && length >= 8) {
    // Eight bytes at a time: each chunk reads only bytes written before it.
    // The last chunk ends exactly at the end of the match, re-copying a few
    // bytes that already hold their value.
    std::uint64_t i = 0;
    for (; i + 8 < length; i += 8) copy8(dst + i, src + i);
    copy8(dst + length - 8, src + length - 8);
  } else if (distance >= 4 && length >= 4) {
    // The same four bytes at a time: most matches are short.
    std::uint64_t i = 0;
    for (; i + 4 < length; i += 4) copy4(dst + i, src + i);
    copy4(dst + length - 4, src + length - 4);
  } else if (length == 3) {
    // The shortest match, and the most common one: the loop below, unrolled.
    dst[0] = src[0];
    dst[1] = src[1];
    dst[2] = src[2];
  } else if (distance == 1 && length >= 8) {
    // A run of one byte, eight at a time.
    const std::uint64_t run = 0x0101010101010101u * *src;
    std::uint64_t i = 0;
    for (; i + 8 < length; i += 8) std::memcpy(dst + i, &run, 8);
    std::memcpy(dst + length - 8, &run, 8);
  } else {
    for (std::uint64_t i = 0; i < length; ++i) dst[i] = src[i];
  }
}

// 'lookup()' - the entry of the next code of t, resolving codes longer than
// the root bits; the pending bits must cover 15.
inline std::uint32_t lookup(const huff_table &t, std::uint64_t acc, std::uint64_t mask) {
  std::uint32_t e = t.fast[acc & mask];
  if (huff_is_long(e)) [[unlikely]]
    e = huff_finish_long(t, acc, huff_value(e));
  return e;
}

}  // namespace

template <bool count_only>
inflate_result codes(bit_reader &in, inflate_out &o, const huff_table &lit, const huff_table &dist) {
  bit_reader r = in;  // a local copy keeps the bit state in registers
  unsigned char *const out = o.out;
  const std::uint64_t cap = o.out_cap;
  std::uint64_t pos = o.out_count;
  inflate_result result;

  for (;;) {
    // Fast loop: with sixteen input bytes left and room for two literals
    // and the longest match, no read can run out of input and no write out
    // of room, so only data errors can stop it. A refill gives 56 bits: a
    // whole match with its distance (at most 48), or a literal's code and
    // the next code. A code of the root table takes at most 9 bits.
    while (r.in_pos + 16 <= r.in_len && (count_only || pos + max_match + 2 <= cap)) {
      bit_refill_fast(r);
      std::uint32_t e = lit.fast[r.acc & litlen_mask];
      if (huff_is_literal(e)) {
        // Up to three literals from one refill (9 + 9 bits of them leave
        // 38, enough for the third code); a match after a literal gets a
        // refill of its own, eight more bytes being left.
        bit_drop(r, huff_len(e));
        if constexpr (!count_only) out[pos] = static_cast<unsigned char>(huff_value(e));
        ++pos;
        e = lit.fast[r.acc & litlen_mask];
        if (huff_is_literal(e)) {
          bit_drop(r, huff_len(e));
          if constexpr (!count_only) out[pos] = static_cast<unsigned char>(huff_value(e));
          ++pos;
          e = lit.fast[r.acc & litlen_mask];
          if (huff_is_literal(e)) {
            bit_drop(r, huff_len(e));
            if constexpr (!count_only) out[pos] = static_cast<unsigned char>(huff_value(e));
            ++pos;
            continue;
          }
        }
        bit_refill_fast(r);
      }
      if (huff_is_long(e)) [[unlikely]] {
        e = huff_finish_long(lit, r.acc, huff_value(e));
        if (huff_is_literal(e)) {
          bit_drop(r, huff_len(e));
          if constexpr (!count_only) out[pos] = static_cast<unsigned char>(huff_value(e));
          ++pos;
          continue;
        }
      }
      bit_drop(r, huff_len(e));
      const std::uint32_t kind = huff_kind(e);
      if (kind != huff_base) {
        result = kind == huff_end ? inflate_result::end_of_block : inflate_result::bad_symbol;
        goto done;
      }
      const std::uint64_t length = huff_value(e) + bit_take(r, huff_extra(e));
      e = lookup(dist, r.acc, distance_mask);
      bit_drop(r, huff_len(e));
      if (huff_kind(e) != huff_base) {
        result = inflate_result::bad_symbol;
        goto done;
      }
      const std::uint64_t distance = huff_value(e) + bit_take(r, huff_extra(e));
      if (distance > pos) {
        result = inflate_result::too_far;
        goto done;
      }
      if constexpr (!count_only) copy_match(out + pos, distance, length);
      pos += length;
    }

    // Careful step, one symbol: near the end of the input every read is
    // checked for a shortfall before its symbol takes effect, and near the
    // end of the destination every byte is checked for room.
    bit_refill(r);
    std::uint32_t e = lookup(lit, r.acc, litlen_mask);
    bit_drop(r, huff_len(e));
    if (bit_overrun(r)) {
      result = inflate_result::short_input;
      goto done;
    }
    const std::uint32_t kind = huff_kind(e);
    if (kind == huff_literal) {
      if constexpr (!count_only) {
        if (pos == cap) {
          result = inflate_result::full;
          goto done;
        }
        out[pos] = static_cast<unsigned char>(huff_value(e));
      }
      ++pos;
      continue;
    }
    if (kind != huff_base) {
      result = kind == huff_end ? inflate_result::end_of_block : inflate_result::bad_symbol;
      goto done;
    }

    // A length, then its distance.
    const std::uint64_t length = huff_value(e) + bit_take(r, huff_extra(e));
    e = lookup(dist, r.acc, distance_mask);
    bit_drop(r, huff_len(e));
    if (bit_overrun(r)) {
      result = inflate_result::short_input;
      goto done;
    }
    if (huff_kind(e) != huff_base) {
      result = inflate_result::bad_symbol;
      goto done;
    }
    const std::uint64_t distance = huff_value(e) + bit_take(r, huff_extra(e));
    if (bit_overrun(r)) {
      result = inflate_result::short_input;
      goto done;
    }
    if (distance > pos) {
      result = inflate_result::too_far;
      goto done;
    }
    if constexpr (!count_only) {
      if (length > cap - pos) {
        result = inflate_result::full;
        goto done;
      }
      copy_match(out + pos, distance, length);
    }
    pos += length;
  }

done:
  in = r;
  o.out_count = pos;
  return result;
}

template inflate_result codes<false>(bit_reader &, inflate_out &, const huff_table &, const huff_table &);
template inflate_result codes<true>(bit_reader &, inflate_out &, const huff_table &, const huff_table &);

inflate_result read_code_lengths(bit_reader &in, const huff_table &cl, std::uint8_t *lengths, int n) {
  int i = 0;
  while (i < n) {
    // A symbol takes at most 7 bits of code and 7 of repeat count: three
    // of them fit in the 56 bits of one refill.
    bit_refill(in);
    for (int k = 0; k < 3 && i < n; ++k) {
      const std::uint32_t e = huff_lookup(cl, in.acc);
      bit_drop(in, huff_len(e));
      if (bit_overrun(in)) return inflate_result::short_input;
      if (huff_kind(e) != huff_literal) return inflate_result::bad_lengths;
      const std::uint32_t sym = huff_value(e);
      if (sym < 16) {
        lengths[i++] = static_cast<std::uint8_t>(sym);
        continue;
      }

      // A repeat: 16 copies the previous length, 17 and 18 give zeros.
      std::uint8_t value = 0;
      int repeat;
      if (sym == 16) {
        if (i == 0) return inflate_result::bad_lengths;
        value = lengths[i - 1];
        repeat = 3 + static_cast<int>(bit_take(in, 2));
      } else if (sym == 17) {
        repeat = 3 + static_cast<int>(bit_take(in, 3));
      } else {
        repeat = 11 + static_cast<int>(bit_take(in, 7));
      }
      if (bit_overrun(in)) return inflate_result::short_input;
      if (repeat > n - i) return inflate_result::bad_lengths;
      std::memset(lengths + i, value, static_cast<std::size_t>(repeat));
      i += repeat;
    }
  }
  return inflate_result::end_of_block;
}

}  // namespace quire
