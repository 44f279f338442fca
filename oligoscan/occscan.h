// Occurrence scan of one oligo over the sequence store: the count matrix of
// its occurrences, the match percentage of any window against it and the
// best occurrences with their count matrix.
#pragma once
#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "seqreader.h"

namespace oligoscan {

// The adviser's report lists the occurrences that match above
// `reportedmatch` percent; an occurrence of `strongmatch` percent or more is
// strong.
inline constexpr double reportedmatch = 85.0;
inline constexpr double strongmatch = 90.0;

// One row of four counts (A, C, G, T) per oligo position.
using countmatrix = std::vector<std::array<int, 4>>;

struct occstats {
  countmatrix counts;
  int total = 0;        // N, the windows counted
  double maxsum = 0.0;  // sum over positions of log(largest frequency)
  double minsum = 0.0;  // sum over positions of log(smallest frequency + 0.001)
};

// One accepted window.
struct occurrence {
  int sequence;       // index in the store
  int start;          // p, the window's start in the sequence's text
  bool reverse;       // on the appended reverse strand (p >= L)
  int position;       // 1-based forward coordinate of the leftmost letter
  const int* nuclei;  // the window's m letter codes
  double percentage;
  bool strong;  // percentage >= strongmatch
};

// The letters (A, C, G, T) of a usable window's m codes.
std::string windowletters(const int* nuclei, int m);

// Pass 1: every usable window with at most MAXERR mismatches (case ignored).
occstats scanoccs(const seqstore& store, const std::string& oligo, int MAXERR);

// scanoccs of several oligos (each with its MAXERR) at once, in their order:
// those a store of forward texts lets scanoccs look up in a set are counted
// in one pass per length over the texts (on `threads` threads), the others
// one by one. The same numbers as scanoccs gives each.
std::vector<occstats> scanoccsall(const seqstore& store, const std::vector<std::pair<std::string, int>>& oligos,
                                  int threads);

// The match percentage of a usable window: 100 (S - minsum) / (maxsum - minsum)
// with S the sum over positions of log(count of its letter) - log(N).
double matchperc(const occstats& stats, const int* nuclei);

// Pass 2: scores every usable window, without a mismatch limit, and hands the
// ones `accept` takes to `emit` in scan order; strong ones are added to the
// returned best-occurrence matrix. `beginsequence`, when given, is called
// before the windows of each sequence.
countmatrix scanbest(const seqstore& store, const std::string& oligo, const occstats& stats,
                     const std::function<bool(double)>& accept,
                     const std::function<void(const occurrence&)>& emit,
                     const std::function<void(int)>& beginsequence = nullptr);

// The number of sequences holding a usable window whose match percentage
// (as scanbest gives it) is at least `threshold`.
int sequencesreaching(const seqstore& store, const occstats& stats, double threshold);

// sequencesreaching of several counts at once, in their order: those a
// store of forward texts lets it look up in sets in one pass over the texts
// (on `threads` threads), the others one by one. The same numbers.
std::vector<int> sequencesreachingall(const seqstore& store, const std::vector<occstats>& stats, double threshold,
                                      int threads);

}  // namespace oligoscan
