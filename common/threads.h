// How many threads a run uses, and a plain parallel loop over indices.
#pragma once
#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace mokaru {

// MOKARU_THREADS when it is a positive number, else the processors this
// process may run on (its affinity mask, capped by a cgroup CPU quota).
int threadcount();

// Runs work(k) on `threads` threads at once, k from 0 (the caller's own
// thread) to threads - 1, and returns when every one has returned.
void onthreads(int threads, const std::function<void(int)>& work);

// Calls task(k) for every k in [0, n), on up to `threads` threads (the
// caller's among them); each k is taken once, in no set order.
void parallelfor(int n, int threads, const std::function<void(int)>& task);

// Sorts v by `less` on up to `threads` threads: pieces sorted apart, then
// merged pairwise. With a strict total order, or where equivalent elements
// are equal, the result is std::sort's, whatever the threads.
template <class T, class Less>
void parallelsort(std::vector<T>& v, int threads, Less less) {
  int pieces = 1;
  while (2 * pieces <= threads && v.size() / (2 * pieces) >= 65536) pieces *= 2;
  if (pieces == 1) {
    std::sort(v.begin(), v.end(), less);
    return;
  }
  std::vector<std::size_t> bound(pieces + 1);
  for (int k = 0; k <= pieces; ++k) bound[k] = v.size() * static_cast<std::size_t>(k) / static_cast<std::size_t>(pieces);
  auto at = [](std::vector<T>& x, std::size_t i) { return x.begin() + static_cast<std::ptrdiff_t>(i); };
  parallelfor(pieces, threads, [&](int k) { std::sort(at(v, bound[k]), at(v, bound[k + 1]), less); });
  std::vector<T> merged(v.size());
  for (int width = 1; width < pieces; width *= 2) {
    parallelfor(pieces / (2 * width), threads, [&](int m) {
      const std::size_t a = bound[2 * m * width], b = bound[(2 * m + 1) * width], c = bound[(2 * m + 2) * width];
      std::merge(at(v, a), at(v, b), at(v, b), at(v, c), at(merged, a), less);
    });
    v.swap(merged);
  }
}

}  // namespace mokaru
