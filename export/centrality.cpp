#include "centrality.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace motifexport {

bool equallengths(const std::vector<int>& lengths) {
  if (lengths.empty()) return false;
  const auto [low, high] = std::minmax_element(lengths.begin(), lengths.end());
  return *low > 0 && *high <= 1.1 * *low;
}

double log10binomialtail(int k, int n, double q) {
  if (k <= 0) return 0.0;
  if (k > n || !(q > 0.0)) return -std::numeric_limits<double>::infinity();
  if (q >= 1.0) return 0.0;
  auto term = [&](int j) {
    return std::lgamma(n + 1.0) - std::lgamma(j + 1.0) - std::lgamma(n - j + 1.0) + j * std::log(q) +
           (n - j) * std::log1p(-q);
  };
  double top = -std::numeric_limits<double>::infinity();
  for (int j = k; j <= n; ++j) top = std::max(top, term(j));
  double sum = 0.0;
  for (int j = n; j >= k; --j) sum += std::exp(term(j) - top);  // the small ones first
  return std::min(0.0, (top + std::log(sum)) / std::log(10.0));
}

centrality centralityof(const std::vector<int>& starts, const std::vector<int>& lengths, int width) {
  centrality c;
  if (starts.empty() || starts.size() != lengths.size()) return c;
  c.tested = true;
  c.sites = static_cast<int>(starts.size());
  int shortest = *std::min_element(lengths.begin(), lengths.end());
  for (std::size_t k = 0; k < starts.size(); ++k)
    c.offsets.push_back(starts[k] + width / 2.0 - lengths[k] / 2.0);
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
    for (double d : c.offsets) inside += std::fabs(d) <= w / 2.0;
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
