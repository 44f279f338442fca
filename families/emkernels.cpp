#include "emkernels.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "kernelchoice.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace motifexport::emkernels {

namespace {

// One window's log odds, as every set takes the windows it leaves to a
// plain loop.
inline void onewindow(const unsigned char* codes, const double* logprefix, int p, int W,
                      const std::array<double, 4>* logtheta, bool both, double* forward, double* reverse) {
  const double background = logprefix[p + W] - logprefix[p];
  double f = -background, r = -background;
  for (int j = 0; j < W; ++j) {
    f += logtheta[j][codes[p + j] & 3];
    if (both) r += logtheta[j][(3 - codes[p + W - 1 - j]) & 3];
  }
  forward[p] = f;
  if (both) reverse[p] = r;
}

void logoddsplain(const unsigned char* codes, const double* logprefix, int L, int W,
                  const std::array<double, 4>* logtheta, bool both, double* forward, double* reverse, scratch&) {
  for (int p = 0; p + W <= L; ++p) onewindow(codes, logprefix, p, W, logtheta, both, forward, reverse);
}

void lettersumsplain(const unsigned char* codes, int, int W, const int* starts, std::size_t windows,
                     const double* z, bool both, std::array<double, 4>* sums, scratch&) {
  for (std::size_t i = 0; i < windows; ++i) {
    const int p = starts[i];
    const double zf = both ? z[2 * i] : z[i];
    for (int j = 0; j < W; ++j) sums[j][codes[p + j]] += zf;
    if (!both) continue;
    const double zr = z[2 * i + 1];
    for (int j = 0; j < W; ++j) sums[j][3 - codes[p + W - 1 - j]] += zr;
  }
}

void expsplain(const double* x, std::size_t n, double by, double* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = std::exp(x[i] - by);
}

double priortermsplain(const double* forward, const double* reverse, int n, bool both, double prior, double top,
                       double* terms) {
  for (int k = 0; k < n; ++k) {
    const double f = forward[k] + prior;
    top = top < f ? f : top;
    if (!both) {
      terms[k] = f;
      continue;
    }
    const double r = reverse[k] + prior;
    top = top < r ? r : top;
    terms[2 * k] = f;
    terms[2 * k + 1] = r;
  }
  return top;
}

const kernelset plainset{"plain", logoddsplain, lettersumsplain, expsplain, priortermsplain};

#if defined(__x86_64__) && defined(__GNUC__)
#define MOKARU_EM_AVX2 1

// Four windows at a time, one lane each: a column's four log odds are
// looked up by a permutation of eight single-precision halves, whose
// indices (2 c, 2 c + 1 for the letter c of each lane) are made once for
// every position, for the letters from there on and for their complements.
__attribute__((target("avx2"))) inline __m256i indices(const double* lanes, int q, int half) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 8 * static_cast<std::size_t>(q) + half));
}

__attribute__((target("avx2"))) void logoddsavx2(const unsigned char* codes, const double* logprefix, int L, int W,
                                                 const std::array<double, 4>* logtheta, bool both, double* forward,
                                                 double* reverse, scratch& space) {
  const int windows = L - W + 1;
  if (windows <= 0) return;
  const int blocks = windows / 4;
  if (blocks > 0) {
    space.codes.assign(codes, codes + L);
    space.codes.resize(static_cast<std::size_t>(L) + 4, 0);
    space.lanes.resize(8 * static_cast<std::size_t>(L));
    double* lanes = space.lanes.data();
    const __m128i dup = _mm_setr_epi8(0, 0, 1, 1, 2, 2, 3, 3, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i halves = _mm256_setr_epi32(0, 1, 0, 1, 0, 1, 0, 1);
    const __m128i three = _mm_set1_epi8(3);
    for (int q = 0; q < L; ++q) {
      int word;
      std::memcpy(&word, space.codes.data() + q, 4);
      const __m128i x = _mm_cvtsi32_si128(word);
      __m256i f = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(x, dup));
      __m256i r = _mm256_cvtepu8_epi32(_mm_shuffle_epi8(_mm_sub_epi8(three, x), dup));
      f = _mm256_add_epi32(_mm256_add_epi32(f, f), halves);
      r = _mm256_add_epi32(_mm256_add_epi32(r, r), halves);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * static_cast<std::size_t>(q)), f);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * static_cast<std::size_t>(q) + 4), r);
    }
    const __m256d sign = _mm256_set1_pd(-0.0);
    for (int b = 0; b < blocks; ++b) {
      const int p = 4 * b;
      const __m256d background = _mm256_sub_pd(_mm256_loadu_pd(logprefix + p + W), _mm256_loadu_pd(logprefix + p));
      __m256d f = _mm256_xor_pd(background, sign), r = f;
      for (int j = 0; j < W; ++j) {
        const __m256 row = _mm256_castpd_ps(_mm256_loadu_pd(logtheta[j].data()));
        f = _mm256_add_pd(f, _mm256_castps_pd(_mm256_permutevar8x32_ps(row, indices(lanes, p + j, 0))));
        if (both) r = _mm256_add_pd(r, _mm256_castps_pd(_mm256_permutevar8x32_ps(row, indices(lanes, p + W - 1 - j, 4))));
      }
      _mm256_storeu_pd(forward + p, f);
      if (both) _mm256_storeu_pd(reverse + p, r);
    }
  }
  for (int p = 4 * blocks; p < windows; ++p) onewindow(codes, logprefix, p, W, logtheta, both, forward, reverse);
}

// Eight windows to a vector and two vectors side by side, so that their
// sums overlap: a column's four log odds (twice over in the eight lanes)
// are looked up by the letters themselves, and for the reverse strand the
// column's values in the complement's order. (The mask forms, as for the
// exponential below.)
__attribute__((target("avx512f"))) inline __m512i lettersat(const unsigned char* codes) {
  return _mm512_maskz_cvtepu8_epi64(0xFF, _mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes)));
}

// -(logprefix[p + W] - logprefix[p]) for the eight windows from p.
__attribute__((target("avx512f"))) inline __m512d negatedbackground(const double* logprefix, int p, int W) {
  const __m512d background = _mm512_sub_pd(_mm512_loadu_pd(logprefix + p + W), _mm512_loadu_pd(logprefix + p));
  return _mm512_castsi512_pd(_mm512_xor_si512(_mm512_castpd_si512(background), _mm512_set1_epi64(INT64_MIN)));
}

// V vectors of windows from p, side by side.
template <int V>
__attribute__((target("avx512f"))) inline void logoddsvectors(const unsigned char* codes, const double* logprefix, int p,
                                                              int W, const std::array<double, 4>* logtheta, bool both,
                                                              double* forward, double* reverse) {
  const __m512i complement = _mm512_setr_epi64(3, 2, 1, 0, 7, 6, 5, 4);
  __m512d f[V], r[V];
  for (int v = 0; v < V; ++v) r[v] = f[v] = negatedbackground(logprefix, p + 8 * v, W);
  for (int j = 0; j < W; ++j) {
    const __m512d row = _mm512_maskz_broadcast_f64x4(0xFF, _mm256_loadu_pd(logtheta[j].data()));
    for (int v = 0; v < V; ++v)
      f[v] = _mm512_add_pd(f[v], _mm512_maskz_permutexvar_pd(0xFF, lettersat(codes + p + 8 * v + j), row));
    if (!both) continue;
    const __m512d back = _mm512_maskz_permutexvar_pd(0xFF, complement, row);
    for (int v = 0; v < V; ++v)
      r[v] = _mm512_add_pd(r[v], _mm512_maskz_permutexvar_pd(0xFF, lettersat(codes + p + 8 * v + W - 1 - j), back));
  }
  for (int v = 0; v < V; ++v) {
    _mm512_storeu_pd(forward + p + 8 * v, f[v]);
    if (both) _mm512_storeu_pd(reverse + p + 8 * v, r[v]);
  }
}

__attribute__((target("avx512f"))) void logoddsavx512(const unsigned char* codes, const double* logprefix, int L, int W,
                                                     const std::array<double, 4>* logtheta, bool both, double* forward,
                                                     double* reverse, scratch&) {
  const int windows = L - W + 1;
  int p = 0;
  for (; p + 16 <= windows; p += 16) logoddsvectors<2>(codes, logprefix, p, W, logtheta, both, forward, reverse);
  for (; p + 8 <= windows; p += 8) logoddsvectors<1>(codes, logprefix, p, W, logtheta, both, forward, reverse);
  for (; p < windows; ++p) onewindow(codes, logprefix, p, W, logtheta, both, forward, reverse);
}

// N columns' four sums held in registers over every window: a posterior
// goes to its letter's lane, 0 to the others (adding 0 to a sum of
// non-negative posteriors leaves it as it is), from per-position masks of
// the letter and of its complement.
template <int N>
__attribute__((target("avx2"))) void sumcolumns(const double* lanes, int base, int W, int j0, const int* starts,
                                                std::size_t windows, const double* z, bool both,
                                                std::array<double, 4>* sums) {
  __m256d a[N];
  for (int r = 0; r < N; ++r) a[r] = _mm256_loadu_pd(sums[j0 + r].data());
  for (std::size_t i = 0; i < windows; ++i) {
    const int p = starts[i] - base;
    const __m256d zf = _mm256_set1_pd(both ? z[2 * i] : z[i]);
    if (both) {
      const __m256d zr = _mm256_set1_pd(z[2 * i + 1]);
      for (int r = 0; r < N; ++r) {
        a[r] = _mm256_add_pd(a[r], _mm256_and_pd(zf, _mm256_loadu_pd(lanes + 8 * static_cast<std::size_t>(p + j0 + r))));
        a[r] = _mm256_add_pd(
            a[r], _mm256_and_pd(zr, _mm256_loadu_pd(lanes + 8 * static_cast<std::size_t>(p + W - 1 - j0 - r) + 4)));
      }
    } else {
      for (int r = 0; r < N; ++r)
        a[r] = _mm256_add_pd(a[r], _mm256_and_pd(zf, _mm256_loadu_pd(lanes + 8 * static_cast<std::size_t>(p + j0 + r))));
    }
  }
  for (int r = 0; r < N; ++r) _mm256_storeu_pd(sums[j0 + r].data(), a[r]);
}

__attribute__((target("avx2"))) void lettersumsavx2(const unsigned char* codes, int, int W, const int* starts,
                                                    std::size_t windows, const double* z, bool both,
                                                    std::array<double, 4>* sums, scratch& space) {
  if (windows == 0) return;
  // The masks of the letters the windows cover, from the first window's start.
  const int base = starts[0], span = starts[windows - 1] + W - base;
  space.lanes.resize(8 * static_cast<std::size_t>(span));
  double* lanes = space.lanes.data();
  const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
  for (int q = 0; q < span; ++q) {
    const __m256i f = _mm256_set1_epi64x(codes[base + q]), r = _mm256_set1_epi64x(3 - codes[base + q]);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * static_cast<std::size_t>(q)), _mm256_cmpeq_epi64(f, lane));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * static_cast<std::size_t>(q) + 4),
                        _mm256_cmpeq_epi64(r, lane));
  }
  for (int j0 = 0; j0 < W; j0 += 8) {
    switch (std::min(8, W - j0)) {
      case 8: sumcolumns<8>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      case 7: sumcolumns<7>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      case 6: sumcolumns<6>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      case 5: sumcolumns<5>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      case 4: sumcolumns<4>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      case 3: sumcolumns<3>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      case 2: sumcolumns<2>(lanes, base, W, j0, starts, windows, z, both, sums); break;
      default: sumcolumns<1>(lanes, base, W, j0, starts, windows, z, both, sums); break;
    }
  }
}

// Two columns' four sums to a vector, P vectors held over every window: a
// posterior goes to the lanes of its letters under a mask, the others are
// left as they are (as adding 0 to them would). The masks of a pair of
// columns come from per-position tables: forward, the letter there (low
// four bits) and the one after it (high four bits); reverse, the
// complement there and that of the one before it. With `odd` the last
// vector holds one column.
template <int P, bool odd>
__attribute__((target("avx512f,avx512dq"))) void sumpairs(const unsigned char* forwardmasks,
                                                         const unsigned char* reversemasks, int base, int W, int j0,
                                                         const int* starts, std::size_t windows, const double* z,
                                                         bool both, std::array<double, 4>* sums) {
  __m512d a[P];
  const __mmask8 lastmask = odd ? 0x0F : 0xFF;
  for (int r = 0; r < P; ++r) a[r] = _mm512_maskz_loadu_pd(r == P - 1 ? lastmask : 0xFF, sums[j0 + 2 * r].data());
  for (std::size_t i = 0; i < windows; ++i) {
    const int p = starts[i] - base;
    const __m512d zf = _mm512_set1_pd(both ? z[2 * i] : z[i]);
    if (both) {
      const __m512d zr = _mm512_set1_pd(z[2 * i + 1]);
      for (int r = 0; r < P; ++r) {
        const __mmask8 keep = r == P - 1 ? lastmask : 0xFF;
        a[r] = _mm512_mask_add_pd(a[r], forwardmasks[p + j0 + 2 * r] & keep, a[r], zf);
        a[r] = _mm512_mask_add_pd(a[r], reversemasks[p + W - 1 - j0 - 2 * r] & keep, a[r], zr);
      }
    } else {
      for (int r = 0; r < P; ++r)
        a[r] = _mm512_mask_add_pd(a[r], forwardmasks[p + j0 + 2 * r] & (r == P - 1 ? lastmask : 0xFF), a[r], zf);
    }
  }
  for (int r = 0; r < P; ++r) _mm512_mask_storeu_pd(sums[j0 + 2 * r].data(), r == P - 1 ? lastmask : 0xFF, a[r]);
}

__attribute__((target("avx512f,avx512dq"))) void lettersumsavx512(const unsigned char* codes, int, int W,
                                                                 const int* starts, std::size_t windows,
                                                                 const double* z, bool both,
                                                                 std::array<double, 4>* sums, scratch& space) {
  if (windows == 0) return;
  const int base = starts[0], span = starts[windows - 1] + W - base;
  // A letter's bit and its complement's (none for another letter).
  static constexpr unsigned char bit[8] = {1, 2, 4, 8, 0, 0, 0, 0}, complementbit[8] = {8, 4, 2, 1, 0, 0, 0, 0};
  space.masks.resize(2 * static_cast<std::size_t>(span));
  unsigned char* forwardmasks = space.masks.data();
  unsigned char* reversemasks = forwardmasks + span;
  // Thirty-two positions at a time by byte lookups (the letters at q, at
  // q + 1 and at q - 1 loaded as they stand), the ends one by one.
  auto one = [&](int q) {
    const int c = codes[base + q] & 7;
    forwardmasks[q] = static_cast<unsigned char>(bit[c] | (q + 1 < span ? bit[codes[base + q + 1] & 7] << 4 : 0));
    reversemasks[q] = static_cast<unsigned char>(complementbit[c] | (q > 0 ? complementbit[codes[base + q - 1] & 7] << 4 : 0));
  };
  one(0);
  int q = 1;
  if (span > 33) {
    const __m256i low = _mm256_setr_epi8(1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                         1, 2, 4, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i high = _mm256_slli_epi16(low, 4);
    const __m256i lowback = _mm256_setr_epi8(8, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                             8, 4, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    const __m256i highback = _mm256_slli_epi16(lowback, 4);
    const __m256i seven = _mm256_set1_epi8(7);
    for (; q + 33 <= span; q += 32) {
      const unsigned char* c = codes + base + q;
      const __m256i here = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c)), seven);
      const __m256i next = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + 1)), seven);
      const __m256i before = _mm256_and_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(c - 1)), seven);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(forwardmasks + q),
                          _mm256_or_si256(_mm256_shuffle_epi8(low, here), _mm256_shuffle_epi8(high, next)));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(reversemasks + q),
                          _mm256_or_si256(_mm256_shuffle_epi8(lowback, here), _mm256_shuffle_epi8(highback, before)));
    }
  }
  for (; q < span; ++q) one(q);
  for (int j0 = 0; j0 < W; j0 += 16) {
    const int columns = std::min(16, W - j0);
#define MOKARU_PAIRS(n)                                                                                         \
  case n:                                                                                                       \
    sumpairs<(n + 1) / 2, n % 2 == 1>(forwardmasks, reversemasks, base, W, j0, starts, windows, z, both, sums); \
    break;
    switch (columns) {
      MOKARU_PAIRS(1) MOKARU_PAIRS(2) MOKARU_PAIRS(3) MOKARU_PAIRS(4) MOKARU_PAIRS(5) MOKARU_PAIRS(6)
      MOKARU_PAIRS(7) MOKARU_PAIRS(8) MOKARU_PAIRS(9) MOKARU_PAIRS(10) MOKARU_PAIRS(11) MOKARU_PAIRS(12)
      MOKARU_PAIRS(13) MOKARU_PAIRS(14) MOKARU_PAIRS(15) default: MOKARU_PAIRS(16)
    }
#undef MOKARU_PAIRS
  }
}

// The exponential as the C library on x86-64 computes it with fused
// multiply-adds, for |x| in [2^-54, 512): x = (k + r') ln 2 / 128 with k
// rounded to an integer, 2^(k / 128) from a table (its value rounded to a
// double, and that rounding's relative error), and a polynomial in the
// remainder. Every operation is the library's, in its order, so the values
// are its own; the other arguments go to std::exp. The table holds, for
// j = 0 ... 127, the relative error of the double nearest 2^(j / 128), then
// that double's bits less j << 45.
alignas(32) const std::uint64_t exptable[256] = {
    0x0000000000000000ull, 0x3ff0000000000000ull, 0x3c9b3b4f1a88bf6eull, 0x3feff63da9fb3335ull,
    0xbc7160139cd8dc5dull, 0x3fefec9a3e778061ull, 0xbc905e7a108766d1ull, 0x3fefe315e86e7f85ull,
    0x3c8cd2523567f613ull, 0x3fefd9b0d3158574ull, 0xbc8bce8023f98efaull, 0x3fefd06b29ddf6deull,
    0x3c60f74e61e6c861ull, 0x3fefc74518759bc8ull, 0x3c90a3e45b33d399ull, 0x3fefbe3ecac6f383ull,
    0x3c979aa65d837b6dull, 0x3fefb5586cf9890full, 0x3c8eb51a92fdeffcull, 0x3fefac922b7247f7ull,
    0x3c3ebe3d702f9cd1ull, 0x3fefa3ec32d3d1a2ull, 0xbc6a033489906e0bull, 0x3fef9b66affed31bull,
    0xbc9556522a2fbd0eull, 0x3fef9301d0125b51ull, 0xbc5080ef8c4eea55ull, 0x3fef8abdc06c31ccull,
    0xbc91c923b9d5f416ull, 0x3fef829aaea92de0ull, 0x3c80d3e3e95c55afull, 0x3fef7a98c8a58e51ull,
    0xbc801b15eaa59348ull, 0x3fef72b83c7d517bull, 0xbc8f1ff055de323dull, 0x3fef6af9388c8deaull,
    0x3c8b898c3f1353bfull, 0x3fef635beb6fcb75ull, 0xbc96d99c7611eb26ull, 0x3fef5be084045cd4ull,
    0x3c9aecf73e3a2f60ull, 0x3fef54873168b9aaull, 0xbc8fe782cb86389dull, 0x3fef4d5022fcd91dull,
    0x3c8a6f4144a6c38dull, 0x3fef463b88628cd6ull, 0x3c807a05b0e4047dull, 0x3fef3f49917ddc96ull,
    0x3c968efde3a8a894ull, 0x3fef387a6e756238ull, 0x3c875e18f274487dull, 0x3fef31ce4fb2a63full,
    0x3c80472b981fe7f2ull, 0x3fef2b4565e27cddull, 0xbc96b87b3f71085eull, 0x3fef24dfe1f56381ull,
    0x3c82f7e16d09ab31ull, 0x3fef1e9df51fdee1ull, 0xbc3d219b1a6fbffaull, 0x3fef187fd0dad990ull,
    0x3c8b3782720c0ab4ull, 0x3fef1285a6e4030bull, 0x3c6e149289cecb8full, 0x3fef0cafa93e2f56ull,
    0x3c834d754db0abb6ull, 0x3fef06fe0a31b715ull, 0x3c864201e2ac744cull, 0x3fef0170fc4cd831ull,
    0x3c8fdd395dd3f84aull, 0x3feefc08b26416ffull, 0xbc86a3803b8e5b04ull, 0x3feef6c55f929ff1ull,
    0xbc924aedcc4b5068ull, 0x3feef1a7373aa9cbull, 0xbc9907f81b512d8eull, 0x3feeecae6d05d866ull,
    0xbc71d1e83e9436d2ull, 0x3feee7db34e59ff7ull, 0xbc991919b3ce1b15ull, 0x3feee32dc313a8e5ull,
    0x3c859f48a72a4c6dull, 0x3feedea64c123422ull, 0xbc9312607a28698aull, 0x3feeda4504ac801cull,
    0xbc58a78f4817895bull, 0x3feed60a21f72e2aull, 0xbc7c2c9b67499a1bull, 0x3feed1f5d950a897ull,
    0x3c4363ed60c2ac11ull, 0x3feece086061892dull, 0x3c9666093b0664efull, 0x3feeca41ed1d0057ull,
    0x3c6ecce1daa10379ull, 0x3feec6a2b5c13cd0ull, 0x3c93ff8e3f0f1230ull, 0x3feec32af0d7d3deull,
    0x3c7690cebb7aafb0ull, 0x3feebfdad5362a27ull, 0x3c931dbdeb54e077ull, 0x3feebcb299fddd0dull,
    0xbc8f94340071a38eull, 0x3feeb9b2769d2ca7ull, 0xbc87deccdc93a349ull, 0x3feeb6daa2cf6642ull,
    0xbc78dec6bd0f385full, 0x3feeb42b569d4f82ull, 0xbc861246ec7b5cf6ull, 0x3feeb1a4ca5d920full,
    0x3c93350518fdd78eull, 0x3feeaf4736b527daull, 0x3c7b98b72f8a9b05ull, 0x3feead12d497c7fdull,
    0x3c9063e1e21c5409ull, 0x3feeab07dd485429ull, 0x3c34c7855019c6eaull, 0x3feea9268a5946b7ull,
    0x3c9432e62b64c035ull, 0x3feea76f15ad2148ull, 0xbc8ce44a6199769full, 0x3feea5e1b976dc09ull,
    0xbc8c33c53bef4da8ull, 0x3feea47eb03a5585ull, 0xbc845378892be9aeull, 0x3feea34634ccc320ull,
    0xbc93cedd78565858ull, 0x3feea23882552225ull, 0x3c5710aa807e1964ull, 0x3feea155d44ca973ull,
    0xbc93b3efbf5e2228ull, 0x3feea09e667f3bcdull, 0xbc6a12ad8734b982ull, 0x3feea012750bdabfull,
    0xbc6367efb86da9eeull, 0x3fee9fb23c651a2full, 0xbc80dc3d54e08851ull, 0x3fee9f7df9519484ull,
    0xbc781f647e5a3ecfull, 0x3fee9f75e8ec5f74ull, 0xbc86ee4ac08b7db0ull, 0x3fee9f9a48a58174ull,
    0xbc8619321e55e68aull, 0x3fee9feb564267c9ull, 0x3c909ccb5e09d4d3ull, 0x3feea0694fde5d3full,
    0xbc7b32dcb94da51dull, 0x3feea11473eb0187ull, 0x3c94ecfd5467c06bull, 0x3feea1ed0130c132ull,
    0x3c65ebe1abd66c55ull, 0x3feea2f336cf4e62ull, 0xbc88a1c52fb3cf42ull, 0x3feea427543e1a12ull,
    0xbc9369b6f13b3734ull, 0x3feea589994cce13ull, 0xbc805e843a19ff1eull, 0x3feea71a4623c7adull,
    0xbc94d450d872576eull, 0x3feea8d99b4492edull, 0x3c90ad675b0e8a00ull, 0x3feeaac7d98a6699ull,
    0x3c8db72fc1f0eab4ull, 0x3feeace5422aa0dbull, 0xbc65b6609cc5e7ffull, 0x3feeaf3216b5448cull,
    0x3c7bf68359f35f44ull, 0x3feeb1ae99157736ull, 0xbc93091fa71e3d83ull, 0x3feeb45b0b91ffc6ull,
    0xbc5da9b88b6c1e29ull, 0x3feeb737b0cdc5e5ull, 0xbc6c23f97c90b959ull, 0x3feeba44cbc8520full,
    0xbc92434322f4f9aaull, 0x3feebd829fde4e50ull, 0xbc85ca6cd7668e4bull, 0x3feec0f170ca07baull,
    0x3c71affc2b91ce27ull, 0x3feec49182a3f090ull, 0x3c6dd235e10a73bbull, 0x3feec86319e32323ull,
    0xbc87c50422622263ull, 0x3feecc667b5de565ull, 0x3c8b1c86e3e231d5ull, 0x3feed09bec4a2d33ull,
    0xbc91bbd1d3bcbb15ull, 0x3feed503b23e255dull, 0x3c90cc319cee31d2ull, 0x3feed99e1330b358ull,
    0x3c8469846e735ab3ull, 0x3feede6b5579fdbfull, 0xbc82dfcd978e9db4ull, 0x3feee36bbfd3f37aull,
    0x3c8c1a7792cb3387ull, 0x3feee89f995ad3adull, 0xbc907b8f4ad1d9faull, 0x3feeee07298db666ull,
    0xbc55c3d956dcaebaull, 0x3feef3a2b84f15fbull, 0xbc90a40e3da6f640ull, 0x3feef9728de5593aull,
    0xbc68d6f438ad9334ull, 0x3feeff76f2fb5e47ull, 0xbc91eee26b588a35ull, 0x3fef05b030a1064aull,
    0x3c74ffd70a5fddcdull, 0x3fef0c1e904bc1d2ull, 0xbc91bdfbfa9298acull, 0x3fef12c25bd71e09ull,
    0x3c736eae30af0cb3ull, 0x3fef199bdd85529cull, 0x3c8ee3325c9ffd94ull, 0x3fef20ab5fffd07aull,
    0x3c84e08fd10959acull, 0x3fef27f12e57d14bull, 0x3c63cdaf384e1a67ull, 0x3fef2f6d9406e7b5ull,
    0x3c676b2c6c921968ull, 0x3fef3720dcef9069ull, 0xbc808a1883ccb5d2ull, 0x3fef3f0b555dc3faull,
    0xbc8fad5d3ffffa6full, 0x3fef472d4a07897cull, 0xbc900dae3875a949ull, 0x3fef4f87080d89f2ull,
    0x3c74a385a63d07a7ull, 0x3fef5818dcfba487ull, 0xbc82919e2040220full, 0x3fef60e316c98398ull,
    0x3c8e5a50d5c192acull, 0x3fef69e603db3285ull, 0x3c843a59ac016b4bull, 0x3fef7321f301b460ull,
    0xbc82d52107b43e1full, 0x3fef7c97337b9b5full, 0xbc892ab93b470dc9ull, 0x3fef864614f5a129ull,
    0x3c74b604603a88d3ull, 0x3fef902ee78b3ff6ull, 0x3c83c5ec519d7271ull, 0x3fef9a51fbc74c83ull,
    0xbc8ff7128fd391f0ull, 0x3fefa4afa2a490daull, 0xbc8dae98e223747dull, 0x3fefaf482d8e67f1ull,
    0x3c8ec3bc41aa2008ull, 0x3fefba1bee615a27ull, 0x3c842b94c3a9eb32ull, 0x3fefc52b376bba97ull,
    0x3c8a64a931d185eeull, 0x3fefd0765b6e4540ull, 0xbc8e37bae43be3edull, 0x3fefdbfdad9cbe14ull,
    0x3c77893b4d91cd9dull, 0x3fefe7c1819e90d8ull, 0x3c5305c14160cc89ull, 0x3feff3c22b8f71f1ull,
};
constexpr double invln2n = 0x1.71547652b82fep+7, shifter = 0x1.8p52;
constexpr double negln2hin = -0x1.62e42fefa0000p-8, negln2lon = -0x1.cf79abc9e3b3ap-47;
constexpr double c2 = 0x1.ffffffffffdbdp-2, c3 = 0x1.555555555543cp-3, c4 = 0x1.55555cf172b91p-5,
                 c5 = 0x1.1111167a4d017p-7;

__attribute__((target("avx2,fma"))) void expsfma(const double* x, std::size_t n, double by, double* out) {
  const __m256d vby = _mm256_set1_pd(by);
  const __m256d vinv = _mm256_set1_pd(invln2n), vshift = _mm256_set1_pd(shifter);
  const __m256d vhi = _mm256_set1_pd(negln2hin), vlo = _mm256_set1_pd(negln2lon);
  const __m256d v2 = _mm256_set1_pd(c2), v3 = _mm256_set1_pd(c3), v4 = _mm256_set1_pd(c4), v5 = _mm256_set1_pd(c5);
  const __m256i low7 = _mm256_set1_epi64x(127), exponent = _mm256_set1_epi64x(0x7ff);
  // The top bits less 0x3c9 at most 0x3e: |x| in [2^-54, 512).
  const __m256i from = _mm256_set1_epi64x(0x3c9), span = _mm256_set1_epi64x(0x3e);
  const long long* tails = reinterpret_cast<const long long*>(exptable);
  const long long* scales = tails + 1;
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const __m256d v = _mm256_sub_pd(_mm256_loadu_pd(x + i), vby);
    const __m256i top = _mm256_sub_epi64(_mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(v), 52), exponent), from);
    // Unsigned top <= span: as signed, 0 <= top and top <= span.
    const __m256i outside = _mm256_or_si256(_mm256_cmpgt_epi64(_mm256_setzero_si256(), top), _mm256_cmpgt_epi64(top, span));
    if (!_mm256_testz_si256(outside, outside)) {
      for (std::size_t k = i; k < i + 4; ++k) out[k] = std::exp(x[k] - by);
      continue;
    }
    __m256d kd = _mm256_fmadd_pd(v, vinv, vshift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, vshift);
    __m256d r = _mm256_fmadd_pd(kd, vhi, v);
    r = _mm256_fmadd_pd(kd, vlo, r);
    const __m256i index = _mm256_slli_epi64(_mm256_and_si256(ki, low7), 1);
    const __m256d tail = _mm256_castsi256_pd(_mm256_i64gather_epi64(tails, index, 8));
    const __m256i sbits = _mm256_add_epi64(_mm256_i64gather_epi64(scales, index, 8), _mm256_slli_epi64(ki, 45));
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d tmp = _mm256_fmadd_pd(_mm256_fmadd_pd(r, v3, v2), r2, _mm256_add_pd(r, tail));
    tmp = _mm256_fmadd_pd(_mm256_mul_pd(r2, r2), _mm256_fmadd_pd(r, v5, v4), tmp);
    const __m256d scale = _mm256_castsi256_pd(sbits);
    _mm256_storeu_pd(out + i, _mm256_fmadd_pd(scale, tmp, scale));
  }
  for (; i < n; ++i) out[i] = std::exp(x[i] - by);
}

// The table pairs of two indices, side by side.
__attribute__((target("avx2"))) inline __m256i tablepairs(std::uint64_t a, std::uint64_t b) {
  return _mm256_inserti128_si256(
      _mm256_castsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(exptable + 2 * a))),
      _mm_load_si128(reinterpret_cast<const __m128i*>(exptable + 2 * b)), 1);
}

// The same eight at a time, where the processor has AVX-512. (The mask
// forms: with GCC 12 the plain ones start from an undefined register.)
__attribute__((target("avx512f"))) void expsavx512(const double* x, std::size_t n, double by, double* out) {
  const __m512d vby = _mm512_set1_pd(by);
  const __m512d vinv = _mm512_set1_pd(invln2n), vshift = _mm512_set1_pd(shifter);
  const __m512d vhi = _mm512_set1_pd(negln2hin), vlo = _mm512_set1_pd(negln2lon);
  const __m512d v2 = _mm512_set1_pd(c2), v3 = _mm512_set1_pd(c3), v4 = _mm512_set1_pd(c4), v5 = _mm512_set1_pd(c5);
  const __m512i low7 = _mm512_set1_epi64(127), exponent = _mm512_set1_epi64(0x7ff);
  const __m512i from = _mm512_set1_epi64(0x3c9), span = _mm512_set1_epi64(0x3e);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const __m512d v = _mm512_sub_pd(_mm512_loadu_pd(x + i), vby);
    const __m512i top = _mm512_sub_epi64(_mm512_and_si512(_mm512_maskz_srli_epi64(0xFF, _mm512_castpd_si512(v), 52), exponent), from);
    if (_mm512_cmpgt_epu64_mask(top, span) != 0) {
      for (std::size_t k = i; k < i + 8; ++k) out[k] = std::exp(x[k] - by);
      continue;
    }
    __m512d kd = _mm512_fmadd_pd(v, vinv, vshift);
    const __m512i ki = _mm512_castpd_si512(kd);
    kd = _mm512_sub_pd(kd, vshift);
    __m512d r = _mm512_fmadd_pd(kd, vhi, v);
    r = _mm512_fmadd_pd(kd, vlo, r);
    // Each lane's table pair (the tail, then the scale's bits) in one load,
    // the eight pairs then parted: faster than two gathers.
    alignas(64) std::uint64_t at[8];
    _mm512_store_si512(at, _mm512_and_si512(ki, low7));
    const __m512i zero = _mm512_setzero_si512();
    const __m512i low4 = _mm512_maskz_inserti64x4(
        0xFF, _mm512_maskz_inserti64x4(0xFF, zero, tablepairs(at[0], at[1]), 0), tablepairs(at[2], at[3]), 1);
    const __m512i high4 = _mm512_maskz_inserti64x4(
        0xFF, _mm512_maskz_inserti64x4(0xFF, zero, tablepairs(at[4], at[5]), 0), tablepairs(at[6], at[7]), 1);
    const __m512d tail = _mm512_castsi512_pd(
        _mm512_permutex2var_epi64(low4, _mm512_setr_epi64(0, 2, 4, 6, 8, 10, 12, 14), high4));
    const __m512i sbits = _mm512_add_epi64(_mm512_permutex2var_epi64(low4, _mm512_setr_epi64(1, 3, 5, 7, 9, 11, 13, 15), high4),
                                           _mm512_maskz_slli_epi64(0xFF, ki, 45));
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d tmp = _mm512_fmadd_pd(_mm512_fmadd_pd(r, v3, v2), r2, _mm512_add_pd(r, tail));
    tmp = _mm512_fmadd_pd(_mm512_mul_pd(r2, r2), _mm512_fmadd_pd(r, v5, v4), tmp);
    const __m512d scale = _mm512_castsi512_pd(sbits);
    _mm512_storeu_pd(out + i, _mm512_fmadd_pd(scale, tmp, scale));
  }
  expsfma(x + i, n - i, by, out + i);
}

// Whether the library's exponential is the one above here: the same value
// for every argument of a fixed spread over the range it covers and beyond.
bool libraryexp() {
  if (!__builtin_cpu_supports("fma")) return false;
  std::vector<double> x, mine, theirs;
  std::uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int k = 0; k < 8192; ++k) {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    const double u = static_cast<double>(state >> 11) * 0x1p-53;
    x.push_back(k % 2 == 0 ? -520.0 + 530.0 * u : -40.0 * u);
  }
  for (double v : {0.0, -0.0, 0x1p-54, -0x1p-54, 0x1p-55, -511.9, -512.0, -745.2, 1e-300})
    x.push_back(v);
  mine.resize(x.size());
  theirs.resize(x.size());
  expsfma(x.data(), x.size(), 0.0, mine.data());
  expsplain(x.data(), x.size(), 0.0, theirs.data());
  return std::memcmp(mine.data(), theirs.data(), x.size() * sizeof(double)) == 0;
}

// The own exponential `own` where the check found the library's values,
// else the library's.
template <void (*own)(const double*, std::size_t, double, double*)>
void ownorlibrary(const double* x, std::size_t n, double by, double* out) {
  (ownexponential() ? own : expsplain)(x, n, by, out);
}

// Four windows at a time; the largest is the same whichever order the
// terms come in (but for the sign of a zero, which nothing after tells
// apart: x - 0 and x + 0 are x, and exp(-0) is exp(0)).
__attribute__((target("avx2"))) double priortermsavx2(const double* forward, const double* reverse, int n, bool both,
                                                      double prior, double top, double* terms) {
  const __m256d p = _mm256_set1_pd(prior);
  __m256d most = _mm256_set1_pd(top);
  int k = 0;
  for (; k + 4 <= n; k += 4) {
    const __m256d f = _mm256_add_pd(_mm256_loadu_pd(forward + k), p);
    most = _mm256_max_pd(most, f);
    if (!both) {
      _mm256_storeu_pd(terms + k, f);
      continue;
    }
    const __m256d r = _mm256_add_pd(_mm256_loadu_pd(reverse + k), p);
    most = _mm256_max_pd(most, r);
    // f0 r0 f1 r1 and f2 r2 f3 r3.
    const __m256d low = _mm256_unpacklo_pd(f, r), high = _mm256_unpackhi_pd(f, r);
    _mm256_storeu_pd(terms + 2 * k, _mm256_permute2f128_pd(low, high, 0x20));
    _mm256_storeu_pd(terms + 2 * k + 4, _mm256_permute2f128_pd(low, high, 0x31));
  }
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, most);
  for (double v : lanes) top = top < v ? v : top;
  return priortermsplain(forward + k, reverse + k, n - k, both, prior, top, terms + (both ? 2 * k : k));
}

const kernelset avx2set{"avx2", logoddsavx2, lettersumsavx2, ownorlibrary<expsfma>, priortermsavx2};
// With AVX-512: the log odds and the exponential eight at a time, the
// letter sums two columns to a vector.
// Eight windows at a time, as the AVX2 form. (The mask forms, as for the
// exponential above.)
__attribute__((target("avx512f"))) double priortermsavx512(const double* forward, const double* reverse, int n,
                                                           bool both, double prior, double top, double* terms) {
  const __m512d p = _mm512_set1_pd(prior);
  __m512d most = _mm512_set1_pd(top);
  const __m512i first = _mm512_setr_epi64(0, 8, 1, 9, 2, 10, 3, 11), second = _mm512_setr_epi64(4, 12, 5, 13, 6, 14, 7, 15);
  int k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m512d f = _mm512_add_pd(_mm512_loadu_pd(forward + k), p);
    most = _mm512_maskz_max_pd(0xFF, most, f);
    if (!both) {
      _mm512_storeu_pd(terms + k, f);
      continue;
    }
    const __m512d r = _mm512_add_pd(_mm512_loadu_pd(reverse + k), p);
    most = _mm512_maskz_max_pd(0xFF, most, r);
    _mm512_storeu_pd(terms + 2 * k, _mm512_permutex2var_pd(f, first, r));
    _mm512_storeu_pd(terms + 2 * k + 8, _mm512_permutex2var_pd(f, second, r));
  }
  alignas(64) double lanes[8];
  _mm512_store_pd(lanes, most);
  for (double v : lanes) top = top < v ? v : top;
  return priortermsplain(forward + k, reverse + k, n - k, both, prior, top, terms + (both ? 2 * k : k));
}

const kernelset avx512set{"avx512", logoddsavx512, lettersumsavx512, ownorlibrary<expsavx512>, priortermsavx512};
#endif

mokaru::kernelchoice<kernelset> choice(available);

}  // namespace

bool ownexponential() {
#ifdef MOKARU_EM_AVX2
  static const bool same = __builtin_cpu_supports("avx2") && libraryexp();
  return same;
#else
  return false;
#endif
}

std::vector<const kernelset*> available() {
  std::vector<const kernelset*> sets{&plainset};
#ifdef MOKARU_EM_AVX2
  if (__builtin_cpu_supports("avx2")) {
    sets.push_back(&avx2set);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq")) sets.push_back(&avx512set);
  }
#endif
  return sets;
}

const kernelset& current() { return choice.current(); }

void use(const kernelset& set) { choice.use(set); }

}  // namespace motifexport::emkernels
