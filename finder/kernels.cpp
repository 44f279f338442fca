#include "kernels.h"

#include <bit>

#include "kernelchoice.h"
#include "motifsearch.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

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

void mismatchplain(const std::uint32_t* code, const std::uint32_t* bad, std::size_t n,
                   std::uint32_t forward, std::uint32_t backward, bool both, std::uint32_t low,
                   std::uint8_t* out) {
  mismatchbody(code, bad, n, forward, backward, both, low, out);
}

// What a piece's windows are compared with: the halves of the oligo and
// of the other strand's that its entries hold (the ones its bucket is not
// keyed by), spread, the key's mismatches to each's other half, and the
// bits of a spread half.
struct pieceframe {
  std::uint32_t minehalf, otherhalf, known, knownother, spreadmask;
};

// Up to 64 cache lines of a piece, fetched ahead of its scan: the scans
// wait on memory more than they compute, and the processor's own
// prefetching does not run far enough ahead. (Inlined where it is called: a
// call of its own would pass for one without effect and be left out.)
MOKARU_INLINE void fetchpiece(const bucketpiece& p) {
  for (std::uint32_t k = 0; k < (p.n < 1024 ? p.n : 1024); k += 16) __builtin_prefetch(p.entries + k);
}

// Piece after piece, each fetched a few pieces ahead of its scan.
template <class One>
MOKARU_INLINE std::uint32_t piecebody(const bucketpiece* pieces, std::size_t count, std::uint32_t halfletters,
                                      std::uint32_t mine, std::uint32_t other, std::uint32_t low,
                                      std::uint32_t* picks, One&& one) {
  constexpr std::size_t ahead = 8;
  const int h = static_cast<int>(halfletters);
  const std::uint32_t halfbits = 2 * halfletters, halfmask = (1u << halfbits) - 1, halflow = low & halfmask;
  // Each oligo's halves spread once: [0] the left, [1] the right.
  const std::uint32_t minespread[2] = {spreadletters(mine >> halfbits, h), spreadletters(mine & halfmask, h)};
  const std::uint32_t otherspread[2] = {spreadletters(other >> halfbits, h), spreadletters(other & halfmask, h)};
  const std::uint32_t otherkeys[2] = {other >> halfbits, other & halfmask};
  const std::uint32_t spreadmask = (1u << copyflagbit(halfletters)) - 1;
  for (std::size_t k = 0; k < (ahead < count ? ahead : count); ++k) fetchpiece(pieces[k]);
  std::uint32_t taken = 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (k + ahead < count) fetchpiece(pieces[k + ahead]);
    const bucketpiece& p = pieces[k];
    // A left bucket's entries hold right halves, a right bucket's left ones.
    const int held = p.right ? 0 : 1;
    const pieceframe f{minespread[held], otherspread[held], p.known,
                       differing(p.key, 0, otherkeys[1 - held], halflow), spreadmask};
    taken += one(p, f, picks + taken);
  }
  return taken;
}

// The mismatches of an entry's spread half to `half`.
inline std::uint32_t halfplain(std::uint32_t entry, std::uint32_t half, std::uint32_t spreadmask) {
  return static_cast<std::uint32_t>(std::popcount((entry ^ half) & spreadmask)) >> 1;
}

MOKARU_INLINE std::uint32_t bucketplainone(const bucketpiece& p, const pieceframe& f, std::uint32_t halfletters,
                                          std::uint32_t e, std::uint32_t leftfar, bucketstrand strand,
                                          std::uint32_t* picks) {
  const std::uint32_t flagbit = copyflagbit(halfletters), sequencebits = entrysequencebits(halfletters);
  std::uint32_t count = 0;
  for (std::uint32_t k = 0; k < p.n; ++k) {
    const std::uint32_t entry = p.entries[k];
    const std::uint32_t half = halfplain(entry, f.minehalf, f.spreadmask);
    std::uint32_t d = f.known + half;
    bool taken = (d <= e) & (p.right ? half >= leftfar : true);
    if (strand != bucketstrand::one) {
      const std::uint32_t dother = f.knownother + halfplain(entry, f.otherhalf, f.spreadmask);
      const bool copy = strand == bucketstrand::second || (strand == bucketstrand::both && ((entry >> flagbit) & 1u));
      if (copy)
        taken = taken & (dother > e);
      else
        d = dother < d ? dother : d;
    }
    // Written every time, kept only when taken: no branch to mispredict.
    picks[count] = (entry & sequencebits) | 2 * d;
    count += taken;
  }
  return count;
}

std::uint32_t bucketplain(const bucketpiece* pieces, std::size_t count, std::uint32_t halfletters, std::uint32_t mine,
                          std::uint32_t e, std::uint32_t leftfar, bucketstrand strand, std::uint32_t other,
                          std::uint32_t low, std::uint32_t* picks) {
  return piecebody(pieces, count, halfletters, mine, other, low, picks,
                   [&](const bucketpiece& p, const pieceframe& f, std::uint32_t* out) {
                     return bucketplainone(p, f, halfletters, e, leftfar, strand, out);
                   });
}

void tallysumsplain(const std::uint64_t* state, const double* logof, const double* loglength, std::size_t n,
                    tallysum& out) {
  sumtallies<counttally>(state, logof, loglength, n, out);
}

const kernelset plainset{"plain", mismatchplain, bucketplain, tallysumsplain};

#if defined(__x86_64__) && defined(__GNUC__)
#define MOKARU_AVX2 1
__attribute__((target("avx2,popcnt"))) void mismatchavx2(const std::uint32_t* code,
                                                  const std::uint32_t* bad, std::size_t n,
                                                  std::uint32_t forward, std::uint32_t backward,
                                                  bool both, std::uint32_t low,
                                                  std::uint8_t* out) {
  mismatchbody(code, bad, n, forward, backward, both, low, out);
}

// For every mask of eight lanes, the set lanes in increasing order, then
// zeros: the permutation that packs the taken lanes at the front.
struct lanepacking {
  alignas(32) std::uint32_t order[256][8];
  lanepacking() {
    for (unsigned mask = 0; mask < 256; ++mask) {
      unsigned j = 0;
      for (unsigned b = 0; b < 8; ++b)
        if (mask & (1u << b)) order[mask][j++] = b;
      for (; j < 8; ++j) order[mask][j] = 0;
    }
  }
};
const lanepacking packing;

// Eight entries at a time: twice the mismatches of each one's spread half
// to `half` (the population count of their exclusive or, in 32-bit lanes).
__attribute__((target("avx2,popcnt"))) inline __m256i twiceavx2(__m256i entry, __m256i half, __m256i mask) {
  const __m256i x = _mm256_and_si256(_mm256_xor_si256(entry, half), mask);
  __m256i v = _mm256_sub_epi32(x, _mm256_and_si256(_mm256_srli_epi32(x, 1), _mm256_set1_epi32(0x55555555)));
  const __m256i m33 = _mm256_set1_epi32(0x33333333);
  v = _mm256_add_epi32(_mm256_and_si256(v, m33), _mm256_and_si256(_mm256_srli_epi32(v, 2), m33));
  v = _mm256_and_si256(_mm256_add_epi32(v, _mm256_srli_epi32(v, 4)), _mm256_set1_epi32(0x0F0F0F0F));
  v = _mm256_add_epi32(v, _mm256_srli_epi32(v, 8));
  return _mm256_and_si256(_mm256_add_epi32(v, _mm256_srli_epi32(v, 16)), _mm256_set1_epi32(0x3F));
}

// A piece eight entries at a time, on twice the mismatch numbers: the taken
// lanes packed to the front and stored.
__attribute__((target("avx2,popcnt"))) MOKARU_INLINE std::uint32_t bucketavx2one(
    const bucketpiece& p, const pieceframe& f, std::uint32_t halfletters, std::uint32_t e, std::uint32_t leftfar,
    bucketstrand strand, std::uint32_t* picks) {
  const __m256i sequencebits = _mm256_set1_epi32(static_cast<int>(entrysequencebits(halfletters)));
  const __m256i copyflag = _mm256_set1_epi32(static_cast<int>(1u << copyflagbit(halfletters)));
  const __m256i vmine = _mm256_set1_epi32(static_cast<int>(f.minehalf));
  const __m256i vother = _mm256_set1_epi32(static_cast<int>(f.otherhalf));
  const __m256i vmask = _mm256_set1_epi32(static_cast<int>(f.spreadmask));
  const __m256i vknown = _mm256_set1_epi32(static_cast<int>(2 * f.known));
  const __m256i vknownother = _mm256_set1_epi32(static_cast<int>(2 * f.knownother));
  const __m256i above = _mm256_set1_epi32(2 * static_cast<int>(e) + 1);  // twice d < 2 e + 1
  const __m256i ve = _mm256_set1_epi32(2 * static_cast<int>(e));
  // In a left bucket every window passes the half test: an offset of 255
  // puts it out of reach.
  const __m256i bias = _mm256_set1_epi32(p.right ? 0 : 255);
  const __m256i far = _mm256_set1_epi32(2 * static_cast<int>(leftfar) - 1);  // twice the other > 2 leftfar - 1
  const std::uint32_t n = p.n;
  std::uint32_t count = 0;
  for (std::uint32_t k0 = 0; k0 < n; k0 += 8) {
    const __m256i entry = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p.entries + k0));
    const __m256i v = twiceavx2(entry, vmine, vmask);
    __m256i d = _mm256_add_epi32(vknown, v);
    __m256i taken = _mm256_and_si256(_mm256_cmpgt_epi32(above, d),
                                     _mm256_cmpgt_epi32(_mm256_add_epi32(v, bias), far));
    if (strand != bucketstrand::one) {
      const __m256i dother = _mm256_add_epi32(vknownother, twiceavx2(entry, vother, vmask));
      if (strand == bucketstrand::mine) {
        d = _mm256_min_epu32(d, dother);
      } else if (strand == bucketstrand::second) {
        taken = _mm256_and_si256(taken, _mm256_cmpgt_epi32(dother, ve));
      } else {
        // A copy taken is farther from `other`: the lower number is its own.
        const __m256i copy = _mm256_cmpeq_epi32(_mm256_and_si256(entry, copyflag), copyflag);
        taken = _mm256_andnot_si256(_mm256_andnot_si256(_mm256_cmpgt_epi32(dother, ve), copy), taken);
        d = _mm256_min_epu32(d, dother);
      }
    }
    unsigned mask = static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(taken)));
    if (n - k0 < 8) mask &= (1u << (n - k0)) - 1;
    const __m256i order =
        _mm256_load_si256(reinterpret_cast<const __m256i*>(packing.order[mask]));
    const __m256i packed = _mm256_or_si256(_mm256_and_si256(entry, sequencebits), d);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(picks + count), _mm256_permutevar8x32_epi32(packed, order));
    count += static_cast<std::uint32_t>(std::popcount(mask));
  }
  return count;
}

__attribute__((target("avx2,popcnt"))) std::uint32_t bucketavx2(
    const bucketpiece* pieces, std::size_t count, std::uint32_t halfletters, std::uint32_t mine, std::uint32_t e,
    std::uint32_t leftfar, bucketstrand strand, std::uint32_t other, std::uint32_t low, std::uint32_t* picks) {
  return piecebody(pieces, count, halfletters, mine, other, low, picks,
                   [&](const bucketpiece& p, const pieceframe& f, std::uint32_t* out)
                       __attribute__((target("avx2,popcnt"))) {
                         return bucketavx2one(p, f, halfletters, e, leftfar, strand, out);
                       });
}

const kernelset avx2set{"avx2", mismatchavx2, bucketavx2, tallysumsplain};

// Sixteen entries at a time with AVX-512, on twice the mismatch numbers:
// a spread half's mismatches counted by the processor's own population
// count of one ternary-logic exclusive or under the half's mask, the taken
// lanes packed to the front by a compress and stored as a whole vector, the
// last lanes of a bucket loaded under a mask (so nothing past n is read).
__attribute__((target("avx512f,avx512vpopcntdq"))) inline __m512i twiceavx512(__m512i entry, __m512i half,
                                                                               __m512i mask) {
  // 0x28: (a ^ b) & c.
  return _mm512_maskz_popcnt_epi32(0xFFFF, _mm512_ternarylogic_epi32(entry, half, mask, 0x28));
}

// Sixteen entries of a piece under `valid`: taken ones packed at picks.
// `Exact`: a right bucket whose key is e - leftfar letters from the
// oligo's, where a window is taken only with exactly leftfar letters of its
// left half differing, so at e mismatches (most of the entries at W 12 e 4).
template <bool Right, bool Exact>
__attribute__((target("avx512f,avx512vpopcntdq"))) MOKARU_INLINE std::uint32_t bucketavx512step(
    __m512i entry, __mmask16 valid, __m512i vmine, __m512i vother, __m512i vmask, __m512i vknown,
    __m512i vknownother, __m512i ve, __m512i far, __m512i copyflag, __m512i sequencebits, bucketstrand strand,
    std::uint32_t* picks) {
  const __m512i v = twiceavx512(entry, vmine, vmask);
  __m512i d = ve;
  __mmask16 taken;
  if (Exact) {
    taken = _mm512_mask_cmpeq_epu32_mask(valid, v, far);
  } else {
    d = _mm512_add_epi32(vknown, v);
    taken = _mm512_mask_cmple_epu32_mask(valid, d, ve);
    if (Right) taken = _mm512_mask_cmpge_epu32_mask(taken, v, far);
  }
  if (strand != bucketstrand::one) {
    const __m512i dother = _mm512_add_epi32(vknownother, twiceavx512(entry, vother, vmask));
    if (strand == bucketstrand::mine) {
      d = _mm512_maskz_min_epu32(0xFFFF, d, dother);
    } else if (strand == bucketstrand::second) {
      taken = _mm512_mask_cmpgt_epu32_mask(taken, dother, ve);
    } else {
      // A copy near `other` is left out; an entry as it reads takes the
      // lower number. (A copy taken is farther from `other`, so the lower
      // number is its own too.)
      const __mmask16 copy = _mm512_test_epi32_mask(entry, copyflag);
      taken = taken & ~(copy & _mm512_cmple_epu32_mask(dother, ve));
      d = _mm512_maskz_min_epu32(0xFFFF, d, dother);
    }
  }
  // The entry's sequence bits and the number: 0xEA is (a & b) | c. All
  // sixteen lanes stored, the taken ones first (`picks` has room for them).
  const __m512i packed = _mm512_ternarylogic_epi32(entry, sequencebits, d, 0xEA);
  _mm512_storeu_si512(picks, _mm512_maskz_compress_epi32(taken, packed));
  return static_cast<std::uint32_t>(std::popcount(static_cast<unsigned>(taken)));
}

// A piece's whole vectors unmasked, then its last entries loaded under a
// mask (so nothing past n is read).
template <bool Right, bool Exact>
__attribute__((target("avx512f,avx512vpopcntdq"))) MOKARU_INLINE std::uint32_t bucketavx512piece(
    const bucketpiece& p, const pieceframe& f, std::uint32_t halfletters, std::uint32_t e, std::uint32_t leftfar,
    bucketstrand strand, std::uint32_t* picks) {
  const __m512i sequencebits = _mm512_set1_epi32(static_cast<int>(entrysequencebits(halfletters)));
  const __m512i copyflag = _mm512_set1_epi32(static_cast<int>(1u << copyflagbit(halfletters)));
  const __m512i vmine = _mm512_set1_epi32(static_cast<int>(f.minehalf));
  const __m512i vother = _mm512_set1_epi32(static_cast<int>(f.otherhalf));
  const __m512i vmask = _mm512_set1_epi32(static_cast<int>(f.spreadmask));
  const __m512i vknown = _mm512_set1_epi32(static_cast<int>(2 * f.known));
  const __m512i vknownother = _mm512_set1_epi32(static_cast<int>(2 * f.knownother));
  const __m512i ve = _mm512_set1_epi32(static_cast<int>(2 * e));
  const __m512i far = _mm512_set1_epi32(static_cast<int>(2 * leftfar));
  const std::uint32_t n = p.n, whole = n & ~15u;
  std::uint32_t count = 0;
  for (std::uint32_t k0 = 0; k0 < whole; k0 += 16)
    count += bucketavx512step<Right, Exact>(_mm512_loadu_si512(p.entries + k0), 0xFFFF, vmine, vother, vmask, vknown,
                                     vknownother, ve, far, copyflag, sequencebits, strand, picks + count);
  if (n > whole) {
    const __mmask16 valid = static_cast<__mmask16>((1u << (n - whole)) - 1);
    count += bucketavx512step<Right, Exact>(_mm512_maskz_loadu_epi32(valid, p.entries + whole), valid, vmine, vother, vmask,
                                     vknown, vknownother, ve, far, copyflag, sequencebits, strand, picks + count);
  }
  return count;
}

__attribute__((target("avx512f,avx512vpopcntdq"))) MOKARU_INLINE std::uint32_t bucketavx512one(
    const bucketpiece& p, const pieceframe& f, std::uint32_t halfletters, std::uint32_t e, std::uint32_t leftfar,
    bucketstrand strand, std::uint32_t* picks) {
  if (!p.right) return bucketavx512piece<false, false>(p, f, halfletters, e, leftfar, strand, picks);
  return p.known + leftfar == e ? bucketavx512piece<true, true>(p, f, halfletters, e, leftfar, strand, picks)
                                : bucketavx512piece<true, false>(p, f, halfletters, e, leftfar, strand, picks);
}

__attribute__((target("avx512f,avx512vpopcntdq"))) std::uint32_t bucketavx512(
    const bucketpiece* pieces, std::size_t count, std::uint32_t halfletters, std::uint32_t mine, std::uint32_t e,
    std::uint32_t leftfar, bucketstrand strand, std::uint32_t other, std::uint32_t low, std::uint32_t* picks) {
  return piecebody(pieces, count, halfletters, mine, other, low, picks,
                   [&](const bucketpiece& p, const pieceframe& f, std::uint32_t* out)
                       __attribute__((target("avx512f,avx512vpopcntdq"))) {
                         return bucketavx512one(p, f, halfletters, e, leftfar, strand, out);
                       });
}

// Eight tallies at a time: the lowest field in use from the leading zeros
// of the lowest set bit, log n gathered, the level counts from masks.
__attribute__((target("avx512f,avx512cd,avx512dq,avx512vpopcntdq"))) void tallysumsavx512(
    const std::uint64_t* state, const double* logof, const double* loglength, std::size_t n, tallysum& out) {
  const __m512i zero = _mm512_setzero_si512(), field = _mm512_set1_epi64(4095);
  __m512d logs = _mm512_setzero_pd(), magnitude = _mm512_setzero_pd();
  __m512i windows = _mm512_setzero_si512();
  std::size_t t = 0;
  for (; t + 8 <= n; t += 8) {
    const __m512i s = _mm512_loadu_si512(state + t);
    const __mmask8 held = _mm512_test_epi64_mask(s, s);
    // The lowest set bit's position over 12 (x 43 >> 9 divides by 12).
    const __m512i position = _mm512_sub_epi64(_mm512_set1_epi64(63), _mm512_lzcnt_epi64(_mm512_and_si512(s, _mm512_sub_epi64(zero, s))));
    const __m512i best = _mm512_maskz_srli_epi64(0xFF, _mm512_mullo_epi64(position, _mm512_set1_epi64(43)), 9);
    const __m512i atbest = _mm512_and_si512(_mm512_maskz_srlv_epi64(0xFF, s, _mm512_mullo_epi64(best, _mm512_set1_epi64(12))), field);
    const __m512d v = _mm512_mask_i64gather_pd(_mm512_setzero_pd(), held, atbest, logof, 8);
    const __m512d length = _mm512_loadu_pd(loglength + t);
    logs = _mm512_mask_add_pd(logs, held, logs, _mm512_sub_pd(v, length));
    magnitude = _mm512_mask_add_pd(magnitude, held, magnitude, _mm512_add_pd(v, length));
    __m512i w = _mm512_add_epi64(_mm512_and_si512(s, field), _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, s, 12), field));
    w = _mm512_add_epi64(w, _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, s, 24), field));
    w = _mm512_add_epi64(w, _mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, s, 36), field));
    windows = _mm512_add_epi64(windows, _mm512_add_epi64(w, _mm512_maskz_srli_epi64(0xFF, s, 48)));
    for (int b = 0; b < 5; ++b)
      out.levels[b] += std::popcount(static_cast<unsigned>(_mm512_mask_cmpeq_epi64_mask(held, best, _mm512_set1_epi64(b))));
  }
  // (The lanes summed from memory: the library's reductions start from an
  // undefined register.)
  alignas(64) double l[8], m[8];
  alignas(64) long long w[8];
  _mm512_store_pd(l, logs);
  _mm512_store_pd(m, magnitude);
  _mm512_store_si512(w, windows);
  for (int k = 0; k < 8; ++k) {
    out.logs += l[k];
    out.magnitude += m[k];
    out.windows += w[k];
  }
  if (t < n) tallysumsplain(state + t, logof, loglength + t, n - t, out);
}

const kernelset avx512set{"avx512", mismatchavx2, bucketavx512, tallysumsavx512};
#endif

mokaru::kernelchoice<kernelset> choice(available);

}  // namespace

std::vector<const kernelset*> available() {
  std::vector<const kernelset*> sets{&plainset};
#ifdef MOKARU_AVX2
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt")) {
    sets.push_back(&avx2set);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vpopcntdq") &&
        __builtin_cpu_supports("avx512cd") && __builtin_cpu_supports("avx512dq"))
      sets.push_back(&avx512set);
  }
#endif
  return sets;
}

const kernelset& current() { return choice.current(); }

void use(const kernelset& set) { choice.use(set); }

}  // namespace finder::kernels
