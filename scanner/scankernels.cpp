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

int flagplain(const long long* other, const std::uint16_t* five, const std::uint8_t* passes, const std::uint64_t*,
              long long from, long long n, int width, std::uint64_t* flags) {
  std::fill(flags, flags + (n + 63) / 64, 0);
  return flagsome(other, five, passes, from, 0, n, width, flags);
}

const kernelset plainset{"plain", flagplain};

#if defined(__x86_64__) && defined(__GNUC__)
#define MOKARU_SCAN_AVX2 1

__attribute__((target("avx2"))) int flagavx2(const long long* other, const std::uint16_t* five,
                                             const std::uint8_t* passes, const std::uint64_t*, long long from,
                                             long long n, int width, std::uint64_t* flags) {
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

// The indices of the low bytes of 64 words in two registers.
alignas(64) constexpr std::uint8_t evenbytes[64] = {
    0,  2,  4,  6,  8,  10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38, 40,  42,  44,  46,  48,  50,
    52, 54, 56, 58, 60, 62, 64, 66, 68, 70, 72, 74, 76, 78, 80, 82, 84, 86, 88, 90, 92, 94, 96, 98, 100, 102,
    104, 106, 108, 110, 112, 114, 116, 118, 120, 122, 124, 126};

// 64 windows at a time: their eight words of letter bits from eight
// compares of `other`, and their head codes' bits from the 128-byte bit
// table held in two registers: the byte of code c (c / 8, seven bits) by a
// permute of bytes, its bit (c % 8) by a byte shuffle and a test.
__attribute__((target("avx512f,avx512bw,avx512vbmi,popcnt"))) int flagavx512(
    const long long* other, const std::uint16_t* five, const std::uint8_t* passes, const std::uint64_t* passbits,
    long long from, long long n, int width, std::uint64_t* flags) {
  std::fill(flags, flags + (n + 63) / 64, 0);
  const __m512i low = _mm512_loadu_si512(passbits), high = _mm512_loadu_si512(passbits + 8);
  const __m512i bit = _mm512_set1_epi64(0x8040201008040201);  // byte j: 1 << j
  const __m512i step = _mm512_setr_epi64(0, 1, 2, 3, 4, 5, 6, 7);
  const __m512i seven = _mm512_set1_epi16(7);
  const __m512i evens = _mm512_load_si512(evenbytes);
  int usable = 0;
  long long k = 0;
  for (; k + 64 <= n; k += 64) {
    const long long q = from + k;
    // other[q] >= q + width for each; all 64 at once when the first other
    // letter from q lies past the last window (`other` never decreases).
    std::uint64_t letters = ~0ull;
    if (other[q] < q + 63 + width) {
      letters = 0;
      for (int g = 0; g < 8; ++g) {
        const __m512i end = _mm512_add_epi64(_mm512_set1_epi64(q + 8 * g + width), step);
        const __m512i o = _mm512_loadu_si512(other + q + 8 * g);
        letters |= static_cast<std::uint64_t>(_mm512_cmpge_epi64_mask(o, end)) << (8 * g);
      }
    }
    const __m512i c0 = _mm512_loadu_si512(five + q), c1 = _mm512_loadu_si512(five + q + 32);
    // The low bytes of the 64 words, c0's first.
    const __m512i byte = _mm512_permutex2var_epi8(_mm512_srli_epi16(c0, 3), evens, _mm512_srli_epi16(c1, 3));
    const __m512i within = _mm512_permutex2var_epi8(_mm512_and_si512(c0, seven), evens, _mm512_and_si512(c1, seven));
    const __m512i bytes = _mm512_permutex2var_epi8(low, byte, high);
    const std::uint64_t pass = _mm512_test_epi8_mask(bytes, _mm512_shuffle_epi8(bit, within));
    usable += std::popcount(letters);
    flags[k / 64] = letters & pass;
  }
  return usable + flagsome(other, five, passes, from, k, n, width, flags);
}

const kernelset avx512set{"avx512", flagavx512};
#endif

mokaru::kernelchoice<kernelset> choice(available);

}  // namespace

std::vector<const kernelset*> available() {
  std::vector<const kernelset*> sets{&plainset};
#ifdef MOKARU_SCAN_AVX2
  if (__builtin_cpu_supports("avx2")) sets.push_back(&avx2set);
  if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
      __builtin_cpu_supports("avx512vbmi"))
    sets.push_back(&avx512set);
#endif
  return sets;
}

const kernelset& current() { return choice.current(); }

void use(const kernelset& set) { choice.use(set); }

}  // namespace scanner::scankernels
