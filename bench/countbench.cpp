// Candidates counted per second by each counting path (the ordered count
// by scan and through the full index, the count by class through the seed
// index) on generated inputs of N sequences of 500 bases, both strands.
#include <benchmark/benchmark.h>

#include <random>

#include "expectedfreq.h"
#include "fastainput.h"
#include "memorytables.h"
#include "motifsearch.h"
#include "primitives.h"
#include "referencesearch.h"

namespace {

// Builds the store in memory with about 31% each of A and T and 19% each of C and G. The fixed
// seed gives the same letters for the same n, so paths and thread counts are timed on equal input.
finder::seqstore generated(int n) {
  std::mt19937 random(11);
  finder::seqstore st;
  for (int i = 0; i < n; ++i) {
    std::string s(500, 'A');
    for (char& c : s) {
      // The bounds are cumulative: 49 still gives C, 50 gives G.
      const unsigned v = random() % 100;
      c = v < 31 ? 'A' : v < 50 ? 'C' : v < 69 ? 'G' : 'T';
    }
    st.sequence.push_back(s);
    st.name.push_back(">s");
    st.lens.push_back(500);
    st.totlen += 500;
    st.usedpos.emplace_back(500, 0);
  }
  st.totseq = n;
  st.besthere.assign(n, -1);
  st.inbestseq.assign(n, -1);
  return st;
}

// Times one count per iteration. The store, the search state and the class counter are built
// before the loop, so their construction stays out of the measured time.
void countbench(benchmark::State& state) {
  const int W = static_cast<int>(state.range(0)), e = static_cast<int>(state.range(1));
  const int n = static_cast<int>(state.range(2)), path = static_cast<int>(state.range(3));
  static const finder::freqtables tables = testsupport::uniformtables();
  finder::seqstore st = generated(n);
  finder::runsettings s;
  s.winlen = W;
  s.MAXERR = e;
  s.reversed = 1;
  s.MINREP = 1;
  const finder::indexchoice choice = path == 0   ? finder::indexchoice::scan
                                     : path == 1 ? finder::indexchoice::full
                                                 : finder::indexchoice::seeds;
  finder::searchstate search(s, st, tables, choice);
  finder::classcounter acc(search);
  std::vector<int> besthere(n), inbestseq(n);
  std::size_t k = 0;
  for (auto _ : state) {
    // p stays below 500 - W, so substr returns W letters. With W = 10 and k = 14, p is 518 % 490 =
    // 28. The oligo comes from the input itself, so it has at least one exact occurrence.
    const int seq = static_cast<int>(k % n), p = static_cast<int>((k * 37) % (500 - W));
    const std::string oligo = st.sequence[seq].substr(p, W);
    if (path == 2) {
      int reached = 0;
      // The class count takes the oligo and its reverse complement as packed codes. Making them is
      // part of the time measured for this path.
      const std::uint32_t forward = finder::detail::oligocode(oligo);
      const std::uint32_t backward = finder::detail::oligocode(finder::reversepat(oligo));
      benchmark::DoNotOptimize(
          finder::countclass(search, forward, backward, acc, besthere.data(), inbestseq.data(), reached));
    } else {
      benchmark::DoNotOptimize(finder::countocc(search, oligo));
    }
    ++k;
  }
}

// A whole search: the straightforward reference (threads -1), the serial
// search (threads 0) and the search by class on 1 and 2 threads.
void searchbench(benchmark::State& state) {
  const int W = static_cast<int>(state.range(0)), e = static_cast<int>(state.range(1));
  const int n = static_cast<int>(state.range(2)), threads = static_cast<int>(state.range(3));
  static const finder::freqtables tables = testsupport::uniformtables();
  finder::runsettings s;
  s.winlen = W;
  s.MAXERR = e;
  s.reversed = 1;
  // Half the sequences, rounded up: 10 for n = 20, 3 for n = 5.
  s.MINREP = (n + 1) / 2;
  for (auto _ : state) {
    // Each iteration starts from a fresh store, so no search sees what an earlier one left in it.
    // Generating and masking are therefore inside the measured time, equally for every variant.
    finder::seqstore st = generated(n);
    finder::maskseqs(st, W);
    finder::searchstate search(s, st, tables);
    // The three branches differ in how they return their result; DoNotOptimize on a number taken
    // from it keeps the compiler from dropping a search whose result is otherwise unused.
    if (threads < 0) {
      benchmark::DoNotOptimize(reference::search(search).list.size());
    } else if (threads == 0) {
      finder::candidatelist list;
      finder::searchserial(search, list, stderr);
      benchmark::DoNotOptimize(list.mycounter);
    } else {
      finder::candidatelist list;
      finder::searchmotifs(search, list, stderr, threads);
      benchmark::DoNotOptimize(list.mycounter);
    }
  }
}

}  // namespace

// Wall-clock time is used because the default CPU time covers the main thread and would miss work
// done on others. Each W and e pair runs with four thread values on the same 20 sequences, so its
// rows compare directly.
BENCHMARK(searchbench)
    ->ArgNames({"W", "e", "N", "threads"})
    ->Args({6, 1, 20, -1})->Args({6, 1, 20, 0})->Args({6, 1, 20, 1})->Args({6, 1, 20, 2})
    ->Args({8, 2, 20, -1})->Args({8, 2, 20, 0})->Args({8, 2, 20, 1})->Args({8, 2, 20, 2})
    ->Args({10, 3, 20, -1})->Args({10, 3, 20, 0})->Args({10, 3, 20, 1})->Args({10, 3, 20, 2})
    ->Args({12, 4, 20, -1})->Args({12, 4, 20, 0})->Args({12, 4, 20, 1})->Args({12, 4, 20, 2})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// Arguments: W, e, N, path (0 scan, 1 full index, 2 seed index by class).
BENCHMARK(countbench)
    ->ArgNames({"W", "e", "N", "path"})
    ->Args({10, 3, 300, 0})->Args({10, 3, 300, 1})->Args({10, 3, 300, 2})
    ->Args({10, 3, 1000, 0})->Args({10, 3, 1000, 1})->Args({10, 3, 1000, 2})
    ->Args({12, 4, 300, 0})->Args({12, 4, 300, 2})
    ->Args({12, 4, 1000, 0})->Args({12, 4, 1000, 2});

BENCHMARK_MAIN();
