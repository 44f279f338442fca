// Upper tails of the binomial distribution as natural logarithms, summed in
// log space so that they stay finite where the probability itself is too
// small for a double.
#pragma once
#include <vector>

namespace mokaru {

// log(j!) for j = 0 ... n.
std::vector<double> logfactorials(int n);

// log P(X = j), X ~ B(n, q), from log q and log(1 - q).
inline double logbinomialterm(const std::vector<double>& lfact, int j, int n, double logq, double log1mq) {
  return lfact[n] - lfact[j] - lfact[n - j] + j * logq + (n - j) * log1mq;
}

// log P(X >= k), X ~ B(n, q), with `lfact` from logfactorials(n or more);
// 0 for k <= 0, minus infinity for k > n or q = 0.
double logbinomialtail(const std::vector<double>& lfact, int k, int n, double q);

// The same with its own table.
double logbinomialtail(int k, int n, double q);

}  // namespace mokaru
