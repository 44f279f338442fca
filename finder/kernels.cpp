#include "kernels.h"

#include <atomic>

namespace finder::kernels {

namespace {

#if defined(__GNUC__)
#define MOKARU_INLINE __attribute__((always_inline)) inline
#else
#define MOKARU_INLINE inline
#endif

MOKARU_INLINE void mismatchbody(const std::uint32_t* code, const std::uint32_t* bad,
                                std::size_t n, std::uint32_t forward, std::uint32_t backward,
                                bool both, std::uint32_t low, std::uint8_t* out) {
  if (!both) {
    for (std::size_t r = 0; r < n; ++r)
      out[r] = static_cast<std::uint8_t>(differing(code[r], bad[r], forward, low));
    return;
  }
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint32_t df = differing(code[r], bad[r], forward, low);
    const std::uint32_t dr = differing(code[r], bad[r], backward, low);
    out[r] = static_cast<std::uint8_t>(df <= dr ? df : dr);
  }
}

MOKARU_INLINE void bucketbody(const std::uint32_t* codes, std::size_t n, std::uint32_t mine,
                              std::uint32_t known, std::uint32_t halflow, bool right,
                              std::uint32_t e, std::uint32_t leftfar, std::uint8_t* out) {
  // The flag enters as an offset of 255, which puts the test out of reach,
  // so that the loop has no branch and runs in vectors.
  const std::uint32_t leftbias = right ? 0u : 255u;
  for (std::size_t k = 0; k < n; ++k) {
    const std::uint32_t other = differing(codes[k], 0, mine, halflow);
    const std::uint32_t d = known + other;
    const bool taken = (d <= e) & (other + leftbias >= leftfar);
    out[k] = static_cast<std::uint8_t>(taken ? d : 128u);
  }
}

void mismatchplain(const std::uint32_t* code, const std::uint32_t* bad, std::size_t n,
                   std::uint32_t forward, std::uint32_t backward, bool both, std::uint32_t low,
                   std::uint8_t* out) {
  mismatchbody(code, bad, n, forward, backward, both, low, out);
}

void bucketplain(const std::uint32_t* codes, std::size_t n, std::uint32_t mine, std::uint32_t known,
                 std::uint32_t halflow, bool right, std::uint32_t e, std::uint32_t leftfar,
                 std::uint8_t* out) {
  bucketbody(codes, n, mine, known, halflow, right, e, leftfar, out);
}

const kernelset plainset{"plain", mismatchplain, bucketplain};

#if defined(__x86_64__) && defined(__GNUC__)
#define MOKARU_AVX2 1
__attribute__((target("avx2"))) void mismatchavx2(const std::uint32_t* code,
                                                  const std::uint32_t* bad, std::size_t n,
                                                  std::uint32_t forward, std::uint32_t backward,
                                                  bool both, std::uint32_t low,
                                                  std::uint8_t* out) {
  mismatchbody(code, bad, n, forward, backward, both, low, out);
}

__attribute__((target("avx2"))) void bucketavx2(const std::uint32_t* codes, std::size_t n,
                                                std::uint32_t mine, std::uint32_t known,
                                                std::uint32_t halflow, bool right, std::uint32_t e,
                                                std::uint32_t leftfar, std::uint8_t* out) {
  bucketbody(codes, n, mine, known, halflow, right, e, leftfar, out);
}

const kernelset avx2set{"avx2", mismatchavx2, bucketavx2};
#endif

std::atomic<const kernelset*> chosen{nullptr};

}  // namespace

std::vector<const kernelset*> available() {
  std::vector<const kernelset*> sets{&plainset};
#ifdef MOKARU_AVX2
  if (__builtin_cpu_supports("avx2")) sets.push_back(&avx2set);
#endif
  return sets;
}

const kernelset& current() {
  const kernelset* set = chosen.load(std::memory_order_acquire);
  if (set == nullptr) {
    set = available().back();
    chosen.store(set, std::memory_order_release);
  }
  return *set;
}

void use(const kernelset& set) { chosen.store(&set, std::memory_order_release); }

}  // namespace finder::kernels
