#include "threads.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "settings.h"

namespace mokaru {

int threadcount() {
  if (const int n = readsettings().threads; n > 0) return n;
  int processors = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) == 0) processors = std::max(1, CPU_COUNT(&set));
  // A cgroup quota ("quota period" in cpu.max) caps the processors' time.
  if (std::FILE* f = std::fopen("/sys/fs/cgroup/cpu.max", "r")) {
    long long quota = 0, period = 0;
    if (std::fscanf(f, "%lld %lld", &quota, &period) == 2 && quota > 0 && period > 0)
      processors = std::min<long long>(processors, std::max(1LL, (quota + period - 1) / period));
    std::fclose(f);
  }
  return processors;
}

void onthreads(int threads, const std::function<void(int)>& work) {
  std::vector<std::thread> pool;
  for (int k = 1; k < threads; ++k) pool.emplace_back(work, k);
  work(0);
  for (std::thread& t : pool) t.join();
}

void parallelfor(int n, int threads, const std::function<void(int)>& task) {
  std::atomic<int> next{0};
  onthreads(std::min(threads, n), [&](int) {
    for (int k; (k = next.fetch_add(1)) < n;) task(k);
  });
}

}  // namespace mokaru
