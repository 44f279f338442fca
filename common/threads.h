// How many threads a run uses, and a plain parallel loop over indices.
#pragma once
#include <functional>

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

}  // namespace mokaru
