// An order-K Markov chain fitted to the counted sequences, and the expected
// oligo counts it gives, written as a background in place of the raw counts.
#pragma once
#include <cstdint>
#include <vector>

namespace freqmaker {

struct markovchain {
  int order = 0;
  std::vector<double> start;  // probability of each K-mer that opens a window (1 entry when K = 0)
  std::vector<double> next;   // probability of the letter after a K-mer, indexed by (K+1)-mer code
};

// Fits the chain: `kplusone` holds the counts of every (K+1)-mer, `kmers`
// those of every K-mer (ignored when K = 0); `pseudocount` is added to each.
// next[c·4 + b] = (n(cb) + p) / (n(cA) + n(cC) + n(cG) + n(cT) + 4p), summed
// in the order A, C, G, T; start[c] = (n(c) + p) / (total + 4^K p).
markovchain fitchain(int order, const std::vector<std::uint64_t>& kplusone,
                     const std::vector<std::uint64_t>& kmers, std::uint64_t pseudocount);

// The probability of the oligo of `length` letters with code `code`:
// start of its first K letters, times next of each following letter, from
// left to right.
double chainprobability(const markovchain& m, std::uint32_t code, int length);

// The scaled expected counts of every oligo of `length` letters for
// `windows` windows: round(windows · P(oligo) · 10^scale), at least 1, with
// `scale` the largest power of ten that keeps the total of the file within
// 2147483647.
struct scaledcounts {
  std::vector<std::uint64_t> counts;
  int scale = 0;
};
scaledcounts expectedcounts(const markovchain& m, int length, std::uint64_t windows);

}  // namespace freqmaker
