// How many threads a run uses, and a plain parallel loop over indices.
#pragma once
#include <functional>

namespace mokaru {

// MOKARU_THREADS when it is a positive number, else the processors this
// process may run on (its affinity mask, capped by a cgroup CPU quota).
int threadcount();

// Calls task(k) for every k in [0, n), on up to `threads` threads (the
// caller's among them); each k is taken once, in no set order.
void parallelfor(int n, int threads, const std::function<void(int)>& task);

}  // namespace mokaru
