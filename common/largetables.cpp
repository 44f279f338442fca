#include "largetables.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace mokaru {

void advisehugepages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t page = std::uintptr_t{1} << 21;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(page - 1);
  // Advice only: where the system refuses it the pages stay as they are.
  if (data != nullptr && to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

void givebackfreed() {
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

}  // namespace mokaru
