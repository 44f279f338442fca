// Which of a loop's kernel sets runs: the last of those the processor has
// (the plain one first, the widest last), unless a test chose another or
// MOKARU_KERNELS names one the processor has ("plain", "avx2", "avx512"),
// so that whole programs can be run, and checked, on every set.
#pragma once
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace mokaru {

template <class Set>
class kernelchoice {
 public:
  explicit kernelchoice(std::vector<const Set*> (*available)()) : available_(available) {}
  const Set& current() {
    const Set* set = chosen_.load(std::memory_order_acquire);
    if (set == nullptr) {
      const std::vector<const Set*> sets = available_();
      set = sets.back();
      if (const char* named = std::getenv("MOKARU_KERNELS"))
        for (const Set* s : sets)
          if (std::strcmp(s->name, named) == 0) set = s;
      chosen_.store(set, std::memory_order_release);
    }
    return *set;
  }
  void use(const Set& set) { chosen_.store(&set, std::memory_order_release); }

 private:
  std::vector<const Set*> (*available_)();
  std::atomic<const Set*> chosen_{nullptr};
};

}  // namespace mokaru
