/*
 * Scores every window of a coded sequence against a motif's table of log odds, and adds windows'
 * weights into per-column letter sums, each in a plain form and, where build and processor allow,
 * an AVX2 one. Scores come out indexed by window start; the sums take a list of starts with one
 * weight a window, or a forward and reverse pair when both strands are read. The forms share their
 * signatures and are paired in a kernelset, so a caller works through current(). The scratch
 * argument is working space that a kernel may overwrite.
 */
#include "emkernels.h"

#include <algorithm>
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
  // logprefix is a running sum, so a window's background is one subtraction and the array needs L
  // + 1 entries. With W = 8 the window at 3 takes logprefix[11] - logprefix[3].
  const double background = logprefix[p + W] - logprefix[p];
  double f = -background, r = -background;
  // Column 0 of the reverse strand reads the complement of the window's last letter. The & 3 keeps
  // a code above 3 inside the four-entry column: code 4 reads as 0 forward and 3 reversed, still a
  // complementary pair.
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
  // sums is added to, not cleared, so what it holds on entry counts. Codes index it without a mask
  // here, so the listed windows must hold codes 0 to 3 alone.
  for (std::size_t i = 0; i < windows; ++i) {
    const int p = starts[i];
    const double zf = both ? z[2 * i] : z[i];
    for (int j = 0; j < W; ++j) sums[j][codes[p + j]] += zf;
    if (!both) continue;
    const double zr = z[2 * i + 1];
    for (int j = 0; j < W; ++j) sums[j][3 - codes[p + W - 1 - j]] += zr;
  }
}

const kernelset plainset{"plain", logoddsplain, lettersumsplain};

#if defined(__x86_64__) && defined(__GNUC__)
#define MOKARU_EM_AVX2 1

// Four windows at a time, one lane each: a column's four log odds are
// looked up by a permutation of eight single-precision halves, whose
// indices (2 c, 2 c + 1 for the letter c of each lane) are made once for
// every position, for the letters from there on and for their complements.
__attribute__((target("avx2"))) inline __m256i indices(const double* lanes, int q, int half) {
  return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(lanes + 8 * static_cast<std::size_t>(q) + half));
}

// Takes the windows in whole blocks of four and leaves the rest to onewindow: L = 20 and W = 8
// give 13 windows, three blocks and one window left at p = 12.
__attribute__((target("avx2"))) void logoddsavx2(const unsigned char* codes, const double* logprefix, int L, int W,
                                                 const std::array<double, 4>* logtheta, bool both, double* forward,
                                                 double* reverse, scratch& space) {
  const int windows = L - W + 1;
  if (windows <= 0) return;
  const int blocks = windows / 4;
  if (blocks > 0) {
    space.codes.assign(codes, codes + L);
    // Each step below reads four bytes from q on, which runs past the sequence for its last three
    // positions. The padding keeps those reads in bounds; no block uses the vectors made there.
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
      // The permutation heeds only an index's low three bits, which matches onewindow's & 3: code
      // 4 gives 8 and 9, taken as 0 and 1.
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
  // The extent comes from the first and last starts alone, so starts must ascend. Starts 5 to 40
  // with W = 10 give base 5 and a span of 45.
  space.lanes.resize(8 * static_cast<std::size_t>(span));
  double* lanes = space.lanes.data();
  const __m256i lane = _mm256_setr_epi64x(0, 1, 2, 3);
  for (int q = 0; q < span; ++q) {
    const __m256i f = _mm256_set1_epi64x(codes[base + q]), r = _mm256_set1_epi64x(3 - codes[base + q]);
    // A matching lane is all one bits, which is no usable double: these masks may only be ANDed
    // with a weight, never added.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * static_cast<std::size_t>(q)), _mm256_cmpeq_epi64(f, lane));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes + 8 * static_cast<std::size_t>(q) + 4),
                        _mm256_cmpeq_epi64(r, lane));
  }
  // Eight columns a pass, each pass going over all windows again: W = 19 runs as 8, 8 and 3.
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

const kernelset avx2set{"avx2", logoddsavx2, lettersumsavx2};
#endif

mokaru::kernelchoice<kernelset> choice(available);

}  // namespace

std::vector<const kernelset*> available() {
  std::vector<const kernelset*> sets{&plainset};
#ifdef MOKARU_EM_AVX2
  // Asked at run time, since the AVX2 functions are compiled in whatever the machine and would
  // stop on an illegal instruction without it.
  if (__builtin_cpu_supports("avx2")) sets.push_back(&avx2set);
#endif
  return sets;
}

const kernelset& current() { return choice.current(); }

void use(const kernelset& set) { choice.use(set); }

}  // namespace motifexport::emkernels
