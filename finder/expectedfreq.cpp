#include "expectedfreq.h"

#include <array>
#include <bit>

#include "primitives.h"

namespace finder {

namespace detail {

unsigned oligocode(const std::string& oligo) { return static_cast<unsigned>(pattolong(oligo)); }

int mismatches(unsigned a, unsigned b) {
  const unsigned x = a ^ b;
  return std::popcount((x | (x >> 1)) & 0x555555u);
}

std::vector<int> freepositions(const std::string& mask, int W) {
  std::vector<int> pos;
  for (int i = 0; i < W && i < static_cast<int>(mask.size()); ++i)
    if (mask[i] == '*') pos.push_back(i);
  return pos;
}

double p12(const freqtables& t, unsigned code) {
  // (left ratio x middle) x right ratio, the ratios taken from their tables.
  return (t.leftratio[code >> 4] * t.tenmers[(code >> 2) & 0xFFFFFu]) * t.rightratio[code & 0xFFFFFu];
}

double masksum(const double* table, int W, unsigned code, const std::vector<int>& pos, int skipnear,
               unsigned other) {
  const int w = static_cast<int>(pos.size());
  // Free position number r, counted from the right, is pos[w - 1 - r].
  std::array<int, 12> shift{};
  unsigned cleared = code;
  for (int r = 0; r < w; ++r) {
    shift[r] = 2 * (W - 1 - pos[w - 1 - r]);
    cleared &= ~(3u << shift[r]);
  }
  const unsigned n = 1u << (2 * w);
  double sum = 0.0;
  for (unsigned j = 0; j < n; ++j) {
    unsigned oligo = cleared;
    for (int r = 0; r < w; ++r) oligo |= ((j >> (2 * r)) & 3u) << shift[r];
    if (skipnear >= 0 && mismatches(oligo, other) <= skipnear) continue;
    sum += table[oligo];
  }
  return sum;
}

namespace {

// Walks the letters other than the pattern's own at free positions
// pos[level ...], deepest level innermost, adding the P12 of each oligo reached.
void twelvelevel(const freqtables& t, unsigned oligo, const std::vector<int>& pos, int level,
                 int e, bool withcheck, unsigned other, double& sum) {
  const int shift = 2 * (11 - pos[level]);
  const unsigned own = (oligo >> shift) & 3u;
  const unsigned cleared = oligo & ~(3u << shift);
  for (unsigned letter = 0; letter < 4; ++letter) {
    if (letter == own) continue;
    const unsigned next = cleared | (letter << shift);
    if (level + 1 < e) {
      twelvelevel(t, next, pos, level + 1, e, withcheck, other, sum);
    } else if (!withcheck || mismatches(next, other) > e) {
      sum += p12(t, next);
    }
  }
}

}  // namespace

double twelvesum(const freqtables& t, unsigned code, const std::vector<int>& pos, int e,
                 bool withcheck, unsigned other) {
  if (e == 0) {
    if (withcheck && code == other) return 0.0;
    return p12(t, code);
  }
  double sum = 0.0;
  if (e >= 3 || (withcheck && e == 2)) sum += p12(t, code);
  twelvelevel(t, code, pos, 0, e, withcheck, other, sum);
  return sum;
}

}  // namespace detail

const std::vector<std::vector<int>>& maskpositions(int W, int e) {
  static std::array<std::array<std::vector<std::vector<int>>, 13>, 13> cache;
  static std::array<std::array<bool, 13>, 13> built{};
  if (!built[W][e]) {
    std::vector<std::vector<int>>& out = cache[W][e];
    std::vector<int> pos(e);
    for (int i = 0; i < e; ++i) pos[i] = i;
    if (e <= W) {
      for (;;) {
        out.push_back(pos);
        int i = e - 1;
        while (i >= 0 && pos[i] == W - e + i) --i;
        if (i < 0) break;
        ++pos[i];
        for (int k = i + 1; k < e; ++k) pos[k] = pos[k - 1] + 1;
      }
    }
    built[W][e] = true;
  }
  return cache[W][e];
}

double compfreqs(const freqtables& t, const std::string& pattern, const std::string& mask, int w) {
  const int W = static_cast<int>(pattern.size());
  std::vector<int> pos = detail::freepositions(mask, W);
  pos.resize(std::min<std::size_t>(pos.size(), w));
  const unsigned code = detail::oligocode(pattern);
  if (W == 8) return detail::masksum(t.eightmers.data(), W, code, pos);
  if (W == 10) return detail::masksum(t.tenmers.data(), W, code, pos);
  return 0.0;
}

double compsix(const freqtables& t, const std::string& pattern, const std::string& mask, int w) {
  std::vector<int> pos = detail::freepositions(mask, 6);
  pos.resize(std::min<std::size_t>(pos.size(), w));
  return detail::masksum(t.sixmers.data(), 6, detail::oligocode(pattern), pos);
}

double tentotwelve(const freqtables& t, const std::string& twelvemer) {
  return detail::p12(t, detail::oligocode(twelvemer));
}

double newtwmers(const freqtables& t, const std::string& P, const std::string& mask, int e) {
  std::vector<int> pos = detail::freepositions(mask, 12);
  pos.resize(std::min<std::size_t>(pos.size(), e));
  return detail::twelvesum(t, detail::oligocode(P), pos, e);
}

double exactfreqs(const freqtables& t, const std::string& P, int e) {
  const int W = static_cast<int>(P.size());
  const unsigned code = detail::oligocode(P);
  const double* table = nullptr;
  int maxe = -1;
  switch (W) {
    case 6: table = t.sixmers.data(); maxe = 1; break;
    case 8: table = t.eightmers.data(); maxe = 2; break;
    case 10: table = t.tenmers.data(); maxe = 3; break;
    case 12: maxe = 4; break;
    default: break;
  }
  if (e < 0 || e > maxe) return uncovered;
  if (W == 12) {
    if (e == 0) return detail::p12(t, code);
    double sum = 0.0;
    for (const std::vector<int>& pos : maskpositions(12, e))
      sum += detail::twelvesum(t, code, pos, e);
    return sum;
  }
  if (e == 0) return table[code];
  double sum = 0.0;
  for (const std::vector<int>& pos : maskpositions(W, e)) sum += detail::masksum(table, W, code, pos);
  return sum;
}

}  // namespace finder
