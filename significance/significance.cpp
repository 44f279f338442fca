#include "significance.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "alphabet.h"
#include "dinucshuffle.h"
#include "occscan.h"
#include "oligoletters.h"
#include "threads.h"

namespace motifexport {

namespace {

bool acgt(char c) {
  const int b = mokaru::codelowercase(c);
  return b >= 0 && b <= 3;
}

// A run of a, c, g, t of a sequence: where it starts and its transitions.
struct letterrun {
  int start = 0;
  mokaru::transitions transitions;
};

}  // namespace

oligoscan::seqstore shuffledcontrol(const oligoscan::seqstore& input, int shuffles, std::uint64_t seed,
                                    int threads) {
  const int N = input.totseq;
  // Each sequence's runs, made once for all its shuffles.
  std::vector<std::vector<letterrun>> runs(N);
  mokaru::parallelfor(N, threads, [&](int i) {
    const std::string& text = input.sequence[i];
    const int L = input.lens[i];
    for (int start = 0; start < L;) {
      if (!acgt(text[start])) {
        ++start;
        continue;
      }
      int end = start;
      std::string run;
      for (; end < L && acgt(text[end]); ++end) run.push_back(static_cast<char>(text[end] - 'a' + 'A'));
      runs[i].push_back({start, mokaru::transitionsof(run)});
      start = end;
    }
  });
  // The shuffles are those of one stream of draws, sequence after sequence,
  // run after run: where each sequence's draws begin is found by skipping
  // through the stream, and the sequences are then shuffled apart.
  std::vector<std::uint64_t> from(N);
  mokaru::randomsource random(seed);
  for (int i = 0; i < N; ++i) {
    from[i] = random.state;
    for (int k = 0; k < shuffles; ++k)
      for (const letterrun& r : runs[i]) mokaru::skipdinucleotideshuffle(r.transitions, random);
  }
  oligoscan::seqstore control;
  control.reversed = input.reversed;
  control.forwardonly = true;
  const std::size_t made = static_cast<std::size_t>(N) * static_cast<std::size_t>(std::max(0, shuffles));
  control.name.resize(made);
  control.sequence.resize(made);
  control.lens.resize(made);
  mokaru::parallelfor(N, threads, [&](int i) {
    mokaru::randomsource own(from[i]);
    const int L = input.lens[i];
    const std::string forward = input.sequence[i].substr(0, L);
    for (int k = 0; k < shuffles; ++k) {
      std::string text = forward;
      for (const letterrun& r : runs[i]) mokaru::dinucleotideshuffle(r.transitions, own, "acgt", text.data() + r.start);
      const std::size_t at = static_cast<std::size_t>(i) * shuffles + k;
      control.name[at] = input.name[i];
      control.sequence[at] = std::move(text);
      control.lens[at] = L;
    }
  });
  control.totseq = static_cast<int>(made);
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
  if (terms.empty()) return -std::numeric_limits<double>::infinity();
  const double top = *std::max_element(terms.begin(), terms.end());
  double sum = 0.0;
  for (double t : terms) sum += std::exp(t - top);
  return std::min(0.0, (top + std::log(sum)) / std::log(10.0));
}

}  // namespace motifexport
