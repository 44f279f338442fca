// Lower bounds of the expected-frequency row of every oligo at once, and from
// them upper bounds of scores: a candidate whose bound stays below the
// scores already reported cannot be reported, so its exact row need not be
// summed. The bounds are rigorous: every rounding of the fast sums is
// covered by a margin, so a bound is never above the exactly computed value.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "freqtables.h"

namespace finder {

// Sums over the oligos at exactly d mismatches from each oligo a run asks
// for, d = 0 (the oligo's own value) ... levels.
template <class Value>
struct spheresums {
  int W = 0;
  int levels = 0;
  std::vector<std::uint32_t> codes;  // ascending, each once
  std::vector<Value> sums;           // (levels + 1) per code, in the order of `codes`
  // Where the codes of each value of their top 16 bits (all bits up to W 8)
  // start in `codes`, so that a look-up searches a few of them only.
  int dropped = 0;
  std::vector<std::uint32_t> firstwith;
  void directory() {
    dropped = std::max(0, 2 * W - 16);
    firstwith.assign((std::size_t{1} << (2 * W - dropped)) + 1, 0);
    std::size_t k = 0;
    for (std::size_t top = 0; top + 1 < firstwith.size(); ++top) {
      firstwith[top] = static_cast<std::uint32_t>(k);
      while (k < codes.size() && (codes[k] >> dropped) == top) ++k;
    }
    firstwith.back() = static_cast<std::uint32_t>(codes.size());
  }
  // The sums of `code`'s spheres; nullptr when the code was not asked for.
  const Value* of(std::uint32_t code) const {
    const std::uint32_t top = code >> dropped;
    if (top + 1 >= firstwith.size()) return nullptr;
    const auto from = codes.begin() + firstwith[top], to = codes.begin() + firstwith[top + 1];
    const auto at = std::lower_bound(from, to, code);
    if (at == to || *at != code) return nullptr;
    return sums.data() + static_cast<std::size_t>(at - codes.begin()) * (levels + 1);
  }
};

// The model's probabilities, approximated in single precision.
struct spheretables : spheresums<float> {
  // With both strands, the probabilities of every oligo (those the
  // reverse strand leaves out are summed from it).
  std::vector<float> probabilities;
};

// The input's windows of A, C, G, T by oligo, exactly.
using windowspheres = spheresums<std::uint32_t>;

// binomial(n, k), exactly (small integers).
double binomial(int n, int k);

// The largest e the model covers at length W (1, 2, 3, 4 for W 6, 8, 10, 12).
int coverede(int W);

// The sums of the oligos `wanted` (any order, repeats allowed). The oligos
// are split into a prefix of W - 10 letters (none up to W 10) and the rest:
// for each prefix in turn, a transform over the other positions (level d
// gains, position by position, the other three letters' level d - 1) gives
// the sums over the rest of the oligos with that prefix, and each wanted
// oligo adds those of every prefix at j mismatches from its own to its level
// d + j. Only one prefix's table (4^10 oligos) exists at a time. `threads`
// share the work; the sums do not depend on them.
spheretables buildspheres(const freqtables& t, int W, int e, int threads,
                          const std::vector<std::uint32_t>& wanted, bool bothstrands = true);

// The same sums of window counts: `histogram` holds, for every oligo of
// length W, the number of the input's windows that spell it.
windowspheres buildwindowspheres(const std::vector<std::uint32_t>& histogram, int W, int e, int threads,
                                 const std::vector<std::uint32_t>& wanted);

// The oligos of length W within e (at most 4) mismatches of both `rc` and
// `code`, ascending, each as y | d(y, rc) << 24 | d(y, code) << 28, into
// `found`.
void nearboth(int W, int e, std::uint32_t rc, std::uint32_t code, std::vector<std::uint32_t>& found);

// A lower bound of E[0 ... e] of the oligo `code` (with `reversed`, its
// reverse complement `rc` adds its share, less the oligos near `code`), into
// `out` (e + 1 values). A bound of 0 says nothing. Without `tight`, the
// oligos the reverse strand leaves out are not enumerated and its share is
// bounded by the part that leaves none out: the result says whether that
// made the bound looser.
bool lowerrow(const spheretables& sp, const freqtables& t, std::uint32_t code, std::uint32_t rc,
              int e, int reversed, double* out, bool tight = true);

// What a score needs besides the row: over the sequences with occurrences,
// the sum of log(n) - log(L), the sum of log(n) + log(L) (for the margin),
// and how many have their best occurrences at each mismatch number; with -M
// the total of occurrences.
struct scoresummary {
  double logs = 0.0;
  double magnitude = 0.0;
  int atlevel[5] = {0, 0, 0, 0, 0};
  long long total = 0;
};

// An upper bound of the score from the summary and a lower bound of the row:
// +infinity when a needed bound is 0.
double upperscore(const scoresummary& sum, const double* lowrow, int e, bool onlybest, long long totlen);

// The lengths of the sequences that hold windows, for bounding the score of
// a candidate that was never counted: their logarithms ascending, and the
// sums of the first k of them.
struct lengthlogs {
  std::vector<double> ascending;
  std::vector<double> firstsums;  // firstsums[k]: the sum of the k smallest
  // The distinct values of `ascending`, and how many are at most each.
  std::vector<double> steps;
  std::vector<std::size_t> upto;
  // Those of `lengths` that hold a window of W letters.
  lengthlogs(const std::vector<int>& lengths, int W);
};

// An upper bound of the score of a candidate that has not been counted, from
// `windows[b]` (b = 0 ... e), an upper bound of the input's windows whose
// lowest mismatch number to the candidate (either strand) is b, and a lower
// bound of its row. With S_b sequences whose best occurrences have b
// mismatches, their n occurrences add at most S_b log(windows[b] / S_b) (the
// logarithm is concave), so the score is at most the largest of
// sum_b S_b (log(windows[b] / S_b) - log row[b]) less the S_b smallest
// log-lengths, over S_b <= windows[b] and sum_b S_b <= sequences; the
// bound is that of its Lagrangian relaxation, exact up to the rounding
// margin. With -M (not `onlybest`) it adds the total's term, the total
// being at most `counted` (occurrences already counted elsewhere) and every
// window of `windows`. +infinity when a needed row value is 0.
double uncountedscore(const double* windows, const double* lowrow, int e, bool onlybest, long long totlen,
                      long long counted, const lengthlogs& lengths);

}  // namespace finder
