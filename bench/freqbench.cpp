// Calls per second of the expected-frequency model at its heaviest settings.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bothstrands.h"
#include "expectedfreq.h"
#include "freqtables.h"
#include "memorytables.h"
#include "primitives.h"

namespace {

const finder::freqtables& tables() {
  static const finder::freqtables t = testsupport::skewedtables();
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
