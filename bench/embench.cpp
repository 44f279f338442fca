// One expectation step of the families' refinement, on 1,000 sequences of
// 500 letters (an order-0 draw of fixed seed), by each kernel set: its log
// odds, exponentials and letter sums, as `refine` runs it every iteration.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "emkernels.h"
#include "families.h"

namespace {

struct eminput {
  std::vector<motifexport::codedsequence> coded;
  motifexport::zoopsmodel model;
};

const eminput& input(int W) {
  static std::vector<eminput> made(64);
  eminput& in = made[W];
  if (!in.coded.empty()) return in;
  std::mt19937_64 random(5);
  std::vector<std::string> texts(1000);
  for (std::string& t : texts)
    for (int p = 0; p < 500; ++p) t += "AACGTT"[random() % 6];
  const std::vector<std::string_view> views(texts.begin(), texts.end());
  const motifexport::markovchain chain = motifexport::fitmarkov(views, true);
  in.coded = motifexport::codesequences(views, chain);
  in.model.gamma = 0.3;
  for (int j = 0; j < W; ++j) {
    std::array<double, 4> column{0.1, 0.1, 0.1, 0.1};
    column[random() % 4] = 0.7;
    in.model.theta.push_back(column);
  }
  return in;
}

// Arguments: the width, the threads, the kernel set (its index in `available`).
void expectationbench(benchmark::State& state) {
  const int W = static_cast<int>(state.range(0)), threads = static_cast<int>(state.range(1));
  const auto sets = motifexport::emkernels::available();
  const std::size_t which = std::min<std::size_t>(static_cast<std::size_t>(state.range(2)), sets.size() - 1);
  motifexport::emkernels::use(*sets[which]);
  state.SetLabel(sets[which]->name);
  const eminput& in = input(W);
  std::vector<std::array<double, 4>> counts;
  for (auto _ : state) {
    auto calls = motifexport::expectation(in.model, in.coded, true, &counts, threads);
    benchmark::DoNotOptimize(calls.data());
  }
  motifexport::emkernels::use(*sets.back());
}

}  // namespace

BENCHMARK(expectationbench)
    ->ArgsProduct({{12, 16}, {1}, {0, 2}})
    ->Args({16, 2, 2})
    ->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
