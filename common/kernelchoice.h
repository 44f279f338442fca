// Which of a loop's kernel sets runs: the last of those the processor has
// (the plain one first, the widest last), unless a test chose another.
#pragma once
#include <atomic>
#include <vector>

namespace mokaru {

template <class Set>
class kernelchoice {
 public:
  explicit kernelchoice(std::vector<const Set*> (*available)()) : available_(available) {}
  const Set& current() {
    const Set* set = chosen_.load(std::memory_order_acquire);
    if (set == nullptr) {
      set = available_().back();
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
