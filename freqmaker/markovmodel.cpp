#include "markovmodel.h"

#include <climits>
#include <cmath>

namespace freqmaker {

markovchain fitchain(int order, const std::vector<std::uint64_t>& kplusone,
                     const std::vector<std::uint64_t>& kmers, std::uint64_t pseudocount) {
  markovchain m;
  m.order = order;
  const std::size_t contexts = std::size_t{1} << (2 * order);
  const double p = static_cast<double>(pseudocount);
  m.next.assign(contexts * 4, 0.0);
  for (std::size_t c = 0; c < contexts; ++c) {
    double row = 0.0;
    for (std::size_t b = 0; b < 4; ++b) row += static_cast<double>(kplusone[c * 4 + b]) + p;
    for (std::size_t b = 0; b < 4; ++b)
      m.next[c * 4 + b] = (static_cast<double>(kplusone[c * 4 + b]) + p) / row;
  }
  m.start.assign(contexts, 1.0);
  if (order > 0) {
    double total = 0.0;
    for (std::size_t c = 0; c < contexts; ++c) total += static_cast<double>(kmers[c]) + p;
    for (std::size_t c = 0; c < contexts; ++c) m.start[c] = (static_cast<double>(kmers[c]) + p) / total;
  }
  return m;
}

double chainprobability(const markovchain& m, std::uint32_t code, int length) {
  const int K = m.order;
  const std::uint32_t windowmask = (1u << (2 * (K + 1))) - 1;
  double probability = m.start[K == 0 ? 0 : code >> (2 * (length - K))];
  for (int i = K; i < length; ++i) {
    // The (K+1)-mer ending at letter i.
    const std::uint32_t window = (code >> (2 * (length - 1 - i))) & windowmask;
    probability *= m.next[window];
  }
  return probability;
}

scaledcounts expectedcounts(const markovchain& m, int length, std::uint64_t windows) {
  const std::size_t size = std::size_t{1} << (2 * length);
  std::vector<double> expected(size);
  for (std::size_t code = 0; code < size; ++code)
    expected[code] = static_cast<double>(windows) *
                     chainprobability(m, static_cast<std::uint32_t>(code), length);
  // The expected counts total about `windows`: start from a power of ten
  // that surely takes that total past the format's limit, and lower it until
  // the rounded counts (each at least 1) fit. The total grows with the
  // power, so the first that fits is the largest.
  scaledcounts out;
  out.scale = static_cast<int>(std::floor(std::log10(INT_MAX / static_cast<double>(windows)))) + 2;
  out.counts.resize(size);
  for (;; --out.scale) {
    const double factor = std::pow(10.0, out.scale);
    std::uint64_t total = 0;
    for (std::size_t code = 0; code < size; ++code) {
      const double v = std::round(expected[code] * factor);
      out.counts[code] = v < 1.0 ? 1 : static_cast<std::uint64_t>(v);
      total += out.counts[code];
    }
    if (total <= static_cast<std::uint64_t>(INT_MAX)) break;
  }
  return out;
}

}  // namespace freqmaker
