#include "threads.h"

#include <pthread.h>
#include <sched.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <mutex>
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

namespace {

// Threads kept from one call of onthreads to the next, waiting for work:
// no thread is started a call, and each keeps its own buffers (the
// thread_local ones of the loops it runs) from call to call. One call at a
// time has them; a call made meanwhile (from inside a call's work, or from
// another thread) starts threads of its own.
struct workerpool {
  std::mutex busy;  // held by the call the pool serves
  std::mutex m;
  std::condition_variable wake, finished;
  int started = 0;
  const std::function<void(int)>* work = nullptr;
  int wanted = 0, unfinished = 0;
  std::uint64_t round = 0;
};

// Never destroyed: its threads wait on it until the process ends.
workerpool& thepool() {
  static workerpool* pool = new workerpool;
  return *pool;
}

void serve(workerpool& p, int id) {
  // Signals go to the program's own threads, as when no worker waits.
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  std::uint64_t seen = 0;
  std::unique_lock<std::mutex> lock(p.m);
  for (;;) {
    p.wake.wait(lock, [&] { return p.round != seen; });
    seen = p.round;
    if (id > p.wanted) continue;
    const std::function<void(int)>& work = *p.work;
    lock.unlock();
    work(id);
    lock.lock();
    if (--p.unfinished == 0) p.finished.notify_all();
  }
}

void onnewthreads(int threads, const std::function<void(int)>& work) {
  std::vector<std::thread> pool;
  for (int k = 1; k < threads; ++k) pool.emplace_back(work, k);
  work(0);
  for (std::thread& t : pool) t.join();
}

}  // namespace

void onthreads(int threads, const std::function<void(int)>& work) {
  if (threads <= 1) {
    work(0);
    return;
  }
  workerpool& p = thepool();
  std::unique_lock<std::mutex> mine(p.busy, std::try_to_lock);
  if (!mine.owns_lock()) {
    onnewthreads(threads, work);
    return;
  }
  {
    std::lock_guard<std::mutex> lock(p.m);
    for (; p.started < threads - 1; ++p.started) std::thread(serve, std::ref(p), p.started + 1).detach();
    p.work = &work;
    p.wanted = threads - 1;
    p.unfinished = threads - 1;
    ++p.round;
  }
  p.wake.notify_all();
  // The workers are waited for even when the caller's share throws, since
  // they read `work`.
  std::exception_ptr failed;
  try {
    work(0);
  } catch (...) {
    failed = std::current_exception();
  }
  std::unique_lock<std::mutex> lock(p.m);
  p.finished.wait(lock, [&] { return p.unfinished == 0; });
  lock.unlock();
  if (failed) std::rethrow_exception(failed);
}

void parallelfor(int n, int threads, const std::function<void(int)>& task) {
  std::atomic<int> next{0};
  onthreads(std::min(threads, n), [&](int) {
    for (int k; (k = next.fetch_add(1)) < n;) task(k);
  });
}

}  // namespace mokaru
