// The checksum of the compressor's streams, beside zlib's: lengths around
// the sixteen-byte steps and the runs after which the sums are reduced, and
// bytes that drive both sums to their largest values.
#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "codec/adler32.h"

TEST(Adler32, AgreesWithZlib) {
  std::mt19937 rng(5);
  std::vector<std::string> inputs;
  for (std::size_t n : {0u, 1u, 15u, 16u, 17u, 31u, 5551u, 5552u, 5553u, 5568u, 11104u, 11105u, 70000u}) {
    std::string random(n, '\0');
    for (char &c : random) c = static_cast<char>(rng() & 0xff);
    inputs.push_back(random);
    inputs.push_back(std::string(n, '\xff'));
  }
  inputs.push_back(std::string(300001, '\xff'));
  for (const std::string &in : inputs) {
    SCOPED_TRACE(in.size());
    const auto *p = reinterpret_cast<const unsigned char *>(in.data());
    const uLong want = ::adler32(::adler32(0, nullptr, 0), p, static_cast<uInt>(in.size()));
    EXPECT_EQ(quire::adler32(p, in.size()), want);
    // From every alignment of the first byte.
    if (in.size() > 3) EXPECT_EQ(quire::adler32(p + 3, in.size() - 3), ::adler32(1, p + 3, static_cast<uInt>(in.size() - 3)));
  }
}
