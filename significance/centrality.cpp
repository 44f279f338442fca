#include "centrality.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "binomialtail.h"

namespace motifexport {

bool equallengths(const std::vector<int>& lengths) {
  if (lengths.empty()) return false;
  const auto [low, high] = std::minmax_element(lengths.begin(), lengths.end());
  return *low > 0 && *high <= 1.1 * *low;
}

bool peaklengths(const std::vector<int>& lengths) {
  if (lengths.empty()) return false;
  std::vector<int> sorted = lengths;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const double median = sorted[sorted.size() / 2];
  std::size_t near = 0;
  for (int l : lengths) near += std::fabs(l - median) <= 0.1 * median;
  return median > 0 && 10 * near >= 9 * lengths.size();
}

double log10binomialtail(int k, int n, double q) { return mokaru::logbinomialtail(k, n, q) / std::log(10.0); }

double log10unequaltail(int k, const std::vector<double>& shares) {
  const double n = static_cast<double>(shares.size());
  double mean = 0.0;
  for (double q : shares) mean += q;
  mean /= n;
  const double x = k / n;
  if (x <= mean) return 0.0;
  if (mean <= 0.0) return k > 0 ? -std::numeric_limits<double>::infinity() : 0.0;
  // n D(x || mean), the relative entropy of the observed share against the
  // mean one, in nats; x = 1 leaves only its first term.
  double d = x * std::log(x / mean);
  if (x < 1.0) d += (1.0 - x) * std::log((1.0 - x) / (1.0 - mean));
  return std::min(0.0, -n * d / std::log(10.0));
}

centrality centralityof(const std::vector<int>& starts, const std::vector<int>& lengths, int width) {
  centrality c;
  if (starts.empty() || starts.size() != lengths.size()) return c;
  // Every best site's centre relative to its sequence's centre, in bases,
  // and the places a site can start in each sequence; sequences too short
  // for the site tell nothing and are left out.
  std::vector<double> offsets;
  std::vector<int> places;
  for (std::size_t k = 0; k < starts.size(); ++k) {
    if (lengths[k] - width + 1 < 1) continue;
    offsets.push_back(starts[k] + width / 2.0 - lengths[k] / 2.0);
    places.push_back(lengths[k] - width + 1);
  }
  c.tested = true;  // (with window 0 when no window fits, as the page shows)
  c.sites = static_cast<int>(offsets.size());
  if (offsets.empty()) return c;
  const bool equal = std::equal(places.begin() + 1, places.end(), places.begin());
  // The windows 10, 20, ... bases wide below the places of the median
  // sequence (of the shortest when all are alike).
  std::vector<int> sorted = places;
  std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2), sorted.end());
  const int reach = equal ? places.front() : sorted[sorted.size() / 2];
  if (reach < 2) return c;
  std::vector<int> tried;
  for (int w = 10; w < reach; w += 10) tried.push_back(w);
  if (tried.empty()) return c;
  double best = 0.0;
  std::vector<double> shares(places.size());
  for (int w : tried) {
    // Sites whose centre lies within w/2 of their sequence's centre; under
    // uniform placement about w of each sequence's own places.
    int inside = 0;
    for (double d : offsets) inside += std::fabs(d) <= w / 2.0;
    double tail;
    if (equal) {
      tail = log10binomialtail(inside, c.sites, std::min(1.0, static_cast<double>(w) / places.front()));
    } else {
      for (std::size_t k = 0; k < places.size(); ++k) shares[k] = std::min(1.0, static_cast<double>(w) / places[k]);
      tail = log10unequaltail(inside, shares);
    }
    if (tail < best || c.window == 0) {
      best = tail;
      c.window = w;
      c.central = inside;
    }
  }
  c.log10p = std::min(0.0, best + std::log10(static_cast<double>(tried.size())));
  return c;
}

}  // namespace motifexport
