/*
 * Builds a control set by shuffling the input sequences, counts the sequences a motif matches
 * strongly, and turns a pair of such counts into a one-sided Fisher p-value. The p-value comes
 * plain or as a base-10 logarithm, both summed from the same log terms. No state is kept between
 * calls.
 */
#include "significance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "dinucshuffle.h"
#include "occscan.h"
#include "oligoletters.h"

namespace motifexport {

// One random source runs through all the shuffles, so the order of the sequences matters as well
// as the seed. Shuffle k of sequence i lands at i * shuffles + k.
oligoscan::seqstore shuffledcontrol(const oligoscan::seqstore& input, int shuffles,
                                  std::uint64_t seed) {
  mokaru::randomsource random(seed);
  oligoscan::seqstore control;
  control.reversed = input.reversed;
  control.forwardonly = true;
  for (int i = 0; i < input.totseq; ++i) {
    const int L = input.lens[i];
    const std::string forward = input.sequence[i].substr(0, L);
    for (int k = 0; k < shuffles; ++k) {
      std::string text = forward;
      // Each unbroken run of the four bases is shuffled by itself and other letters keep their
      // place: in acgnntga, acg and tga are shuffled apart around nn.
      for (int start = 0; start < L;) {
        if (oligoscan::chartoint(text[start]) < 0 || oligoscan::chartoint(text[start]) > 3) {
          ++start;
          continue;
        }
        int end = start;
        std::string run;
        for (; end < L && oligoscan::chartoint(text[end]) >= 0 && oligoscan::chartoint(text[end]) <= 3;
             ++end)
          run.push_back(static_cast<char>(text[end] - 'a' + 'A'));
        const std::string shuffled = mokaru::dinucleotideshuffle(run, random);
        for (int j = 0; j < end - start; ++j)
          text[start + j] = static_cast<char>(shuffled[j] - 'A' + 'a');
        start = end;
      }
      control.name.push_back(input.name[i]);
      control.sequence.push_back(std::move(text));
      control.lens.push_back(L);
      ++control.totseq;
    }
  }
  return control;
}

int strongsequences(const oligoscan::seqstore& store, const std::string& oligo, int errors) {
  return oligoscan::sequencesreaching(store, oligoscan::scanoccs(store, oligo, errors), oligoscan::strongmatch);
}

namespace {

// The log terms of the one-sided Fisher tail, from the largest count down
// (the small ones first); false when the margins make the tail everything.
bool fisherterms(int a, int n1, int c, int n2, std::vector<double>& terms) {
  const int N = n1 + n2, K = a + c;
  // At or below the smallest count the margins allow, the tail is everything.
  if (a <= std::max(0, n1 - (N - K))) return false;
  auto logchoose = [](int n, int k) {
    return std::lgamma(n + 1.0) - std::lgamma(k + 1.0) - std::lgamma(n - k + 1.0);
  };
  const double denominator = logchoose(N, n1);
  for (int x = std::min(n1, K); x >= a; --x)
    if (K - x <= n2) terms.push_back(logchoose(K, x) + logchoose(N - K, n1 - x) - denominator);
  return true;
}

}  // namespace

// With 3 of 4 against 1 of 4, the tail is x = 4 and x = 3: (1 + 16) / 70, about 0.243.
double fisherpvalue(int a, int n1, int c, int n2) {
  std::vector<double> terms;
  if (!fisherterms(a, n1, c, n2, terms)) return 1.0;
  double p = 0.0;
  for (double t : terms) p += std::exp(t);
  return std::min(1.0, p);
}

double log10fisherpvalue(int a, int n1, int c, int n2) {
  std::vector<double> terms;
  if (!fisherterms(a, n1, c, n2, terms)) return 0.0;
  // No terms means a exceeds n1; the plain version then returns 0.
  if (terms.empty()) return -std::numeric_limits<double>::infinity();
  // Taking the largest term out keeps the sum at 1 or more, even where exp(top) itself would
  // underflow to 0.
  const double top = *std::max_element(terms.begin(), terms.end());
  double sum = 0.0;
  for (double t : terms) sum += std::exp(t - top);
  return std::min(0.0, (top + std::log(sum)) / std::log(10.0));
}

}  // namespace motifexport
