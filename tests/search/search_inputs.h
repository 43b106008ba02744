// Random inputs for the tests of the byte searches and of the scans built on
// them: texts made of the pieces that matter to the object scan.
#pragma once

#include <cstdint>
#include <iterator>
#include <random>
#include <string>

namespace quire_test {

inline const unsigned char *bytes(const std::string &s) { return reinterpret_cast<const unsigned char *>(s.data()); }
inline std::int64_t size(const std::string &s) { return static_cast<std::int64_t>(s.size()); }

// Random texts made of the pieces that matter to the scan.
inline std::string random_pdf(std::mt19937 &rng, int pieces) {
  static const char *const piece[] = {
      "1 0 obj\n<< /Length 5 >>\nstream\n", "2 0 obj <<", "3 0 obj\n", "\nendstream\nendobj\n",
      "\r\nendstream endobj ", "\nendobj\n", ">>\nstream\r\n", ">> stream \n", ">>", "<<",
      "1 0 obj", " obj", "endobj", "stream", "endstream", " ", "\n", "\r", "x", "7", "/Type /Page",
      "/Type /Pages", "(stream)", "objobj", "endobjx", "xendstream", "q 4 0 obj Q", "(", ")", "%c", "5 0 obj\xBA\xA4"};
  std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(piece)) - 1);
  std::string s;
  for (int k = 0; k < pieces; ++k) s += piece[pick(rng)];
  return s;
}

}  // namespace quire_test
