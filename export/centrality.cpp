#include "centrality.h"

#include <algorithm>
#include <cmath>

#include "binomialtail.h"

namespace motifexport {

bool equallengths(const std::vector<int>& lengths) {
  if (lengths.empty()) return false;
  const auto [low, high] = std::minmax_element(lengths.begin(), lengths.end());
  return *low > 0 && *high <= 1.1 * *low;
}

double log10binomialtail(int k, int n, double q) { return mokaru::logbinomialtail(k, n, q) / std::log(10.0); }

centrality centralityof(const std::vector<int>& starts, const std::vector<int>& lengths, int width) {
  centrality c;
  if (starts.empty() || starts.size() != lengths.size()) return c;
  c.tested = true;
  c.sites = static_cast<int>(starts.size());
  int shortest = *std::min_element(lengths.begin(), lengths.end());
  // Every best site's centre relative to its sequence's centre, in bases.
  std::vector<double> offsets;
  for (std::size_t k = 0; k < starts.size(); ++k)
    offsets.push_back(starts[k] + width / 2.0 - lengths[k] / 2.0);
  const int places = shortest - width + 1;  // where a site can start in the shortest sequence
  if (places < 2) return c;
  std::vector<int> tried;
  for (int w = 10; w < places; w += 10) tried.push_back(w);
  if (tried.empty()) return c;
  double best = 0.0;
  for (int w : tried) {
    // Sites whose centre lies within w/2 of the sequence centre; under
    // uniform placement about w of the places.
    int inside = 0;
    for (double d : offsets) inside += std::fabs(d) <= w / 2.0;
    const double share = std::min(1.0, static_cast<double>(w) / places);
    const double tail = log10binomialtail(inside, c.sites, share);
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
