/*
 * Compares two oligos letter by letter at fixed alignments. With strands set, a is also reverse
 * complemented: hamming keeps the lower count, while overlap and inside call themselves once with
 * strands 0, which ends the recursion after one level.
 */
#include "oligocompare.h"

#include "oligoletters.h"

namespace adviser {

namespace {

int differences(const std::string& a, const std::string& b) {
  int d = 0;
  for (std::size_t i = 0; i < a.size(); ++i) d += a[i] != b[i];
  return d;
}

// b[k] compared as far as b extends: a position beyond its end differs.
bool sameat(const std::string& b, std::size_t k, char c) { return k < b.size() && b[k] == c; }

}  // namespace

int hamming(const std::string& a, const std::string& b, int strands) {
  if (a.size() != b.size() || a == b) return 9999;
  const int d = differences(a, b);
  if (!strands) return d;
  const int dr = differences(oligoscan::revpattern(a), b);
  return dr < d ? dr : d;
}

int overlap(const std::string& a, const std::string& b, int strands) {
  const std::size_t n = a.size();
  // For ACGTAC and CGTACG, i = 1 lays a's tail CGTAC on b's first five letters, so the result is
  // 1.
  for (std::size_t i = 1; i <= 2; ++i) {
    bool tailofa = true, tailofb = true;
    for (std::size_t j = 0; j + i < n; ++j) {
      tailofa = tailofa && sameat(b, j, a[i + j]);
      tailofb = tailofb && sameat(b, i + j, a[j]);
    }
    if (tailofa || tailofb) return 1;
  }
  return strands ? overlap(oligoscan::revpattern(a), b, 0) : 0;
}

int inside(const std::string& a, const std::string& b, int strands) {
  // This length leaves three offsets, 0 to 2, at which a fits.
  if (b.size() != a.size() + 2) return 0;
  for (std::size_t k = 0; k <= 2; ++k)
    if (b.compare(k, a.size(), a) == 0) return 1;
  return strands ? inside(oligoscan::revpattern(a), b, 0) : 0;
}

}  // namespace adviser
