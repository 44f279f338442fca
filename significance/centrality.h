// Whether a motif's best sites pile up at the centre of the sequences, as a
// direct binder's do around the summits of ChIP peaks.
#pragma once
#include <vector>

namespace motifexport {

struct centrality {
  bool tested = false;
  int sites = 0;          // best sites (one per sequence)
  int central = 0;        // of them in the best central window
  int window = 0;         // its width in bases
  double log10p = 0.0;    // binomial tail in that window, times the windows tried, as log10
};

// Whether the sequences' lengths are within 10 % of one another (peaks cut
// around their summits).
bool equallengths(const std::vector<int>& lengths);

// Whether they look like peaks: nine in ten at least within 10 % of the
// median length (a few short or long ones among them).
bool peaklengths(const std::vector<int>& lengths);

// The best site of each sequence among sites offered one by one: the
// highest score, the first of equal ones.
class bestsites {
 public:
  explicit bestsites(int sequences) : start_(sequences, -1), score_(sequences, 0.0) {}
  void offer(int sequence, int start, double score) {
    if (start_[sequence] < 0 || score > score_[sequence]) {
      start_[sequence] = start;
      score_[sequence] = score;
    }
  }
  // The sequences holding one, in order, and their best sites' starts.
  void collect(std::vector<int>& sequences, std::vector<int>& starts) const {
    for (std::size_t i = 0; i < start_.size(); ++i)
      if (start_[i] >= 0) {
        sequences.push_back(static_cast<int>(i));
        starts.push_back(start_[i]);
      }
  }

 private:
  std::vector<int> start_;
  std::vector<double> score_;
};

// For best sites of width `width` starting (0-based) at `starts` in
// sequences of `lengths` (one site per sequence): for central windows of
// 10, 20, ... bases, the upper tail of the number of sites whose centre
// falls in the window, each sequence measured against its own places (the
// window's share of where a site can start in it); the least tail times the
// windows tried. With every sequence alike the tail is the exact binomial
// one and the windows reach the shortest; otherwise it is Hoeffding's bound
// on a sum of unequal shares and the windows reach the median sequence.
centrality centralityof(const std::vector<int>& starts, const std::vector<int>& lengths, int width);

// The binomial upper tail P(X >= k), X ~ B(n, q), as a log10 (exact sums in
// log space).
double log10binomialtail(int k, int n, double q);

// For X the number of successes of independent trials of the given
// probabilities: Hoeffding's bound P(X >= k) <= exp(-n D(k/n || q)), q their
// mean and D the relative entropy, as a log10 (0 when k/n <= q).
double log10unequaltail(int k, const std::vector<double>& shares);

}  // namespace motifexport
