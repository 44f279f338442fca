// Large tables read at random (the seed index, the model's probabilities)
// asked to be backed by 2 MB pages where the system offers them: reads spread
// over tens of megabytes then miss the processor's address translations far
// less often. Only where the memory lies changes, never what it holds.
#pragma once
#include <cstddef>
#include <vector>

namespace mokaru {

// Advises the whole 2 MB pages within [data, data + bytes); nothing where the
// system has no such advice or the range holds none.
void advisehugepages(void* data, std::size_t bytes);

// v.assign(n, value), with the memory advised before it is first written (a
// fresh allocation is untouched until then, so the advice takes effect at
// once).
template <class T>
void assignlarge(std::vector<T>& v, std::size_t n, const T& value = T()) {
  if (v.capacity() < n) {
    std::vector<T>().swap(v);
    v.reserve(n);
    advisehugepages(v.data(), n * sizeof(T));
  }
  v.assign(n, value);
}

// Gives the memory freed so far back to the system (where the allocator can),
// between the stages of a long program: what one stage freed in many
// threads' pools then does not stay counted beside the next one's tables.
void givebackfreed();

}  // namespace mokaru
