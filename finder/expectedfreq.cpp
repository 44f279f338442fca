#include "expectedfreq.h"

#include <algorithm>
#include <array>
#include <bit>

#include "alphabet.h"
#include "primitives.h"

namespace finder {

namespace detail {

unsigned oligocode(const std::string& oligo) { return static_cast<unsigned>(pattolong(oligo)); }

int mismatches(unsigned a, unsigned b) {
  const unsigned x = a ^ b;
  return static_cast<int>(mokaru::countletterbits((x | (x >> 1)) & 0x555555u));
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

namespace {

// Masks of 6-, 8- and 10-mers are summed in groups: the terms of up to four
// masks are gathered first, then each mask's sum is accumulated from 0 in its own order, four
// independent chains side by side, and the mask sums are added to the total
// in mask order. A term that is left out enters as +0.0, which leaves a sum
// of non-negative terms unchanged to the bit.
constexpr int group = 4;
constexpr int maxterms = 64;  // 4^w for at most three free positions
const double zero = 0.0;

double addgroup(const double* const (*terms)[maxterms], int masks, int n, double total) {
  double s[group] = {0.0, 0.0, 0.0, 0.0};
  if (masks == group) {
    for (int k = 0; k < n; ++k) {
      s[0] += *terms[0][k];
      s[1] += *terms[1][k];
      s[2] += *terms[2][k];
      s[3] += *terms[3][k];
    }
  } else {
    for (int m = 0; m < masks; ++m)
      for (int k = 0; k < n; ++k) s[m] += *terms[m][k];
  }
  for (int m = 0; m < masks; ++m) total += s[m];
  return total;
}

// The 4^w oligos of one mask: fixed positions keep the pattern's letters, free
// position number r (counted from the right) takes digit r of j.
int maskterms(const double* table, int W, unsigned code, const std::vector<int>& pos, int skipnear,
              unsigned other, const double** out) {
  const int w = static_cast<int>(pos.size());
  std::array<int, 12> shift{};
  unsigned cleared = code;
  for (int r = 0; r < w; ++r) {
    shift[r] = 2 * (W - 1 - pos[w - 1 - r]);
    cleared &= ~(3u << shift[r]);
  }
  const int n = 1 << (2 * w);
  for (int j = 0; j < n; ++j) {
    unsigned oligo = cleared;
    for (int r = 0; r < w; ++r) oligo |= ((static_cast<unsigned>(j) >> (2 * r)) & 3u) << shift[r];
    out[j] = (skipnear >= 0 && mismatches(oligo, other) <= skipnear) ? &zero : table + oligo;
  }
  return n;
}

// The sum of one 12-mer mask, from 0: P12(P) first where the model adds it,
// then the oligos that differ from P at every free position, letters tried in
// the order A, C, G, T at each level, the last free position innermost.
double twelvemask(const freqtables& t, unsigned code, const std::vector<int>& pos, int e,
                  bool withcheck, unsigned other) {
  double sum = 0.0;
  if (e >= 3 || (withcheck && e == 2)) sum += p12(t, code);
  // Per level, the three letters other than the pattern's own, already shifted.
  unsigned letters[4][3];
  for (int level = 0; level < e; ++level) {
    const int shift = 2 * (11 - pos[level]);
    const unsigned own = (code >> shift) & 3u;
    int k = 0;
    for (unsigned letter = 0; letter < 4; ++letter)
      if (letter != own) letters[level][k++] = letter << shift;
    code &= ~(3u << shift);
  }
  switch (e) {
    case 1:
      for (unsigned a : letters[0]) {
        const unsigned o = code | a;
        if (!withcheck || mismatches(o, other) > e) sum += p12(t, o);
      }
      break;
    case 2:
      for (unsigned a : letters[0])
        for (unsigned b : letters[1]) {
          const unsigned o = code | a | b;
          if (!withcheck || mismatches(o, other) > e) sum += p12(t, o);
        }
      break;
    case 3:
      for (unsigned a : letters[0])
        for (unsigned b : letters[1])
          for (unsigned c : letters[2]) {
            const unsigned o = code | a | b | c;
            if (!withcheck || mismatches(o, other) > e) sum += p12(t, o);
          }
      break;
    case 4:
      for (unsigned a : letters[0])
        for (unsigned b : letters[1])
          for (unsigned c : letters[2])
            for (unsigned d : letters[3]) {
              const unsigned o = code | a | b | c | d;
              if (!withcheck || mismatches(o, other) > e) sum += p12(t, o);
            }
      break;
    default:
      break;
  }
  return sum;
}

}  // namespace

double masktotal(const double* table, int W, unsigned code,
                 const std::vector<std::vector<int>>& masks, int skipnear, unsigned other) {
  double total = 0.0;
  if (!masks.empty() && (std::size_t{1} << (2 * masks[0].size())) > maxterms) {
    // More free positions than the model uses: one mask at a time.
    for (const std::vector<int>& pos : masks) {
      std::vector<const double*> terms(std::size_t{1} << (2 * pos.size()));
      const int n = maskterms(table, W, code, pos, skipnear, other, terms.data());
      double sum = 0.0;
      for (int k = 0; k < n; ++k) sum += *terms[k];
      total += sum;
    }
    return total;
  }
  const double* terms[group][maxterms];
  const int count = static_cast<int>(masks.size());
  for (int first = 0; first < count; first += group) {
    const int m = std::min(group, count - first);
    int n = 0;
    for (int k = 0; k < m; ++k)
      n = maskterms(table, W, code, masks[first + k], skipnear, other, terms[k]);
    total = addgroup(terms, m, n, total);
  }
  return total;
}

double twelvetotal(const freqtables& t, unsigned code, const std::vector<std::vector<int>>& masks,
                   int e, bool withcheck, unsigned other) {
  if (e < 0 || e > 4) return uncovered;  // the model stops at four mismatches
  if (e == 0) return (withcheck && code == other) ? 0.0 : p12(t, code);
  double total = 0.0;
  for (const std::vector<int>& pos : masks) total += twelvemask(t, code, pos, e, withcheck, other);
  return total;
}

}  // namespace detail

namespace {

// Every choice of e positions among W, in increasing lexicographic order.
std::vector<std::vector<int>> choosepositions(int W, int e) {
  std::vector<std::vector<int>> out;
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
  return out;
}

}  // namespace

const std::vector<std::vector<int>>& maskpositions(int W, int e) {
  // Built once for every (W, e), before any thread can read it.
  static const auto cache = [] {
    std::array<std::array<std::vector<std::vector<int>>, 13>, 13> all;
    for (int w = 0; w < 13; ++w)
      for (int k = 0; k < 13; ++k) all[w][k] = choosepositions(w, k);
    return all;
  }();
  return cache[W][e];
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
  if (W == 12) return detail::twelvetotal(t, code, maskpositions(12, e), e);
  if (e == 0) return table[code];
  return detail::masktotal(table, W, code, maskpositions(W, e));
}

}  // namespace finder
