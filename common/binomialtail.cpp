/*
 * Sums binomial terms relative to a reference term, so that the exponentials do not all underflow,
 * and adds that term's logarithm back at the end. Above the mean the reference is the first term;
 * otherwise it is the largest.
 */
#include "binomialtail.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mokaru {

std::vector<double> logfactorials(int n) {
  std::vector<double> lf(static_cast<std::size_t>(std::max(n, 0)) + 1, 0.0);
  for (int j = 2; j <= n; ++j) lf[j] = lf[j - 1] + std::log(static_cast<double>(j));
  return lf;
}

double logbinomialtail(const std::vector<double>& lfact, int k, int n, double q) {
  if (k <= 0) return 0.0;
  // Written as !(q > 0.0), the test also catches a NaN.
  if (k > n || !(q > 0.0)) return -std::numeric_limits<double>::infinity();
  if (q >= 1.0) return 0.0;
  const double logq = std::log(q), log1mq = std::log1p(-q);
  auto term = [&](int j) { return logbinomialterm(lfact, j, n, logq, log1mq); };
  if (k > n * q) {
    // Past the mode the terms fall: sum them, largest first, until they no
    // longer change the sum.
    const double first = term(k);
    // For n = 10, q = 0.5, k = 8 the sum is 1 + 10/45 + 1/45, times 45/1024.
    double sum = 1.0;
    for (int j = k + 1; j <= n; ++j) {
      const double r = std::exp(term(j) - first);
      sum += r;
      if (r < 1e-17 * sum) break;
    }
    return first + std::log(sum);
  }
  double top = -std::numeric_limits<double>::infinity();
  for (int j = k; j <= n; ++j) top = std::max(top, term(j));
  double sum = 0.0;
  for (int j = k; j <= n; ++j) sum += std::exp(term(j) - top);
  // Rounding could lift the logarithm slightly above 0.
  return std::min(0.0, top + std::log(sum));
}

double logbinomialtail(int k, int n, double q) { return logbinomialtail(logfactorials(n), k, n, q); }

}  // namespace mokaru
