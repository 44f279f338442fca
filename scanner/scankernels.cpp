#include "scankernels.h"

#include <algorithm>
#include <bit>

#include "kernelchoice.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace scanner::scankernels {

namespace {

// The windows k0 ... k1 - 1 of flagwindows, their bits added to `flags`.
int flagsome(const long long* other, const std::uint16_t* five, const std::uint8_t* passes, long long from,
             long long k0, long long k1, int width, std::uint64_t* flags) {
  int usable = 0;
  for (long long k = k0; k < k1; ++k) {
    const long long q = from + k;
    const std::uint64_t letters = other[q] >= q + width;
    usable += static_cast<int>(letters);
    flags[k / 64] |= (letters & passes[five[q]]) << (k % 64);
  }
  return usable;
}

int flagplain(const long long* other, const std::uint16_t* five, const std::uint8_t* passes, long long from,
              long long n, int width, std::uint64_t* flags) {
  std::fill(flags, flags + (n + 63) / 64, 0);
  return flagsome(other, five, passes, from, 0, n, width, flags);
}

const kernelset plainset{"plain", flagplain};

#if defined(__x86_64__) && defined(__GNUC__)
#define MOKARU_SCAN_AVX2 1

__attribute__((target("avx2"))) int flagavx2(const long long* other, const std::uint16_t* five,
                                             const std::uint8_t* passes, long long from, long long n, int width,
                                             std::uint64_t* flags) {
  std::fill(flags, flags + (n + 63) / 64, 0);
  const __m256i step = _mm256_set_epi64x(3, 2, 1, 0), four = _mm256_set1_epi64x(4);
  const __m256i low = _mm256_set1_epi32(0xFF);
  int usable = 0;
  long long k = 0;
  for (; k + 8 <= n; k += 8) {
    const long long q = from + k;
    // other[q] >= q + width, that is not q + width > other[q].
    const __m256i end0 = _mm256_add_epi64(_mm256_set1_epi64x(q + width), step);
    const __m256i end1 = _mm256_add_epi64(end0, four);
    const __m256i o0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other + q));
    const __m256i o1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(other + q + 4));
    const unsigned blocked = static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(end0, o0)))) |
                             static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(end1, o1)))) << 4;
    const unsigned letters = ~blocked & 0xFFu;
    // The head table's bytes, read four at a time and masked.
    const __m256i codes = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(five + q)));
    const __m256i pass = _mm256_and_si256(_mm256_i32gather_epi32(reinterpret_cast<const int*>(passes), codes, 1), low);
    const unsigned failed =
        static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(pass, _mm256_setzero_si256()))));
    usable += std::popcount(letters);
    flags[k / 64] |= static_cast<std::uint64_t>(letters & ~failed & 0xFFu) << (k % 64);
  }
  return usable + flagsome(other, five, passes, from, k, n, width, flags);
}

const kernelset avx2set{"avx2", flagavx2};
#endif

mokaru::kernelchoice<kernelset> choice(available);

}  // namespace

std::vector<const kernelset*> available() {
  std::vector<const kernelset*> sets{&plainset};
#ifdef MOKARU_SCAN_AVX2
  if (__builtin_cpu_supports("avx2")) sets.push_back(&avx2set);
#endif
  return sets;
}

const kernelset& current() { return choice.current(); }

void use(const kernelset& set) { choice.use(set); }

}  // namespace scanner::scankernels
