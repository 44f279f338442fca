// Calls per second of the expected-frequency model at its heaviest settings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bothstrands.h"
#include "expectedfreq.h"
#include "freqtables.h"
#include "primitives.h"

namespace {

const finder::freqtables& tables() {
  static finder::freqtables t = [] {
    finder::freqtables t;
    std::uint64_t state = 99;
    auto next = [&] {
      state = state * 6364136223846793005ULL + 1442695040888963407ULL;
      return 1 + static_cast<double>((state >> 33) % 1000);
    };
    t.sixmers.resize(finder::sixmercount);
    t.eightmers.resize(finder::eightmercount);
    double s6 = 0, s8 = 0;
    for (double& v : t.sixmers) s6 += (v = next());
    for (double& v : t.eightmers) s8 += (v = next());
    for (double& v : t.sixmers) v /= s6;
    for (double& v : t.eightmers) v /= s8;
    finder::filltenmers(t);
    return t;
  }();
  return t;
}

// Patterns vary between calls so that the tables are not served from one
// cache line.
std::string pattern(int W, std::uint32_t i) {
  std::string p(W, 'A');
  std::uint32_t x = i * 2654435761u;
  for (int k = 0; k < W; ++k) p[k] = "ACGT"[(x >> (2 * k)) & 3];
  return p;
}

void exactfreqsbench(benchmark::State& state) {
  const int W = static_cast<int>(state.range(0)), e = static_cast<int>(state.range(1));
  const finder::freqtables& t = tables();
  std::uint32_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(finder::exactfreqs(t, pattern(W, ++i), e));
}

void exactfreqswithcheckbench(benchmark::State& state) {
  const int W = static_cast<int>(state.range(0)), e = static_cast<int>(state.range(1));
  const finder::freqtables& t = tables();
  std::uint32_t i = 0;
  for (auto _ : state) {
    const std::string P = pattern(W, ++i);
    benchmark::DoNotOptimize(finder::exactfreqswithcheck(t, finder::reversepat(P), e, P));
  }
}

}  // namespace

BENCHMARK(exactfreqsbench)->Args({12, 4})->Args({10, 3});
BENCHMARK(exactfreqswithcheckbench)->Args({12, 4})->Args({10, 3});
BENCHMARK_MAIN();
