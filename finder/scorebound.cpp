#include "scorebound.h"

#include "largetables.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "alphabet.h"
#include "expectedfreq.h"
#include "threads.h"

namespace finder {

namespace {

// Each level of a sum is a chain of at most 3 W levels additions of
// non-negative single-precision values (below 2e-5 relative error at W 12,
// e 4, with the rounding of the probabilities to single precision); the
// bounds take off 2^-10. Probabilities below the smallest normal single lose
// at most 2^-150 each, under 1e-40 over any sphere.
constexpr double spheremargin = 1.0 / 1024;
constexpr double sphereslack = 1e-40;
// The exact row adds at most about 10^5 terms (relative error below 2e-11)
// and the bound a few: both within 2^-30.
constexpr double rowmargin = 1.0 / (1u << 30);

double probability(const freqtables& t, int W, std::uint32_t x) {
  switch (W) {
    case 6: return t.sixmers[x];
    case 8: return t.eightmers[x];
    case 10: return t.tenmers[x];
    default: return detail::p12(t, x);
  }
}

template <class Work>
void inparallel(std::size_t n, int threads, Work&& work) {
  threads = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(threads, n / 65536 + 1)));
  mokaru::onthreads(threads, [&](int k) {
    work(n * static_cast<std::size_t>(k) / threads, n * static_cast<std::size_t>(k + 1) / threads);
  });
}

// Letter by letter from `pos` to `to`, the oligos' letters there with
// their mismatch numbers to rc and code (y | dr << 24 | dp << 28), at most
// `maxr` and `maxp`. `later[pos]` is the number of positions from pos to the
// oligo's end where rc and code differ: each adds a mismatch to one of the
// two, so a prefix whose two numbers and that count exceed both budgets
// leads nowhere.
struct bothwalk {
  int W, to, maxr, maxp;
  std::uint32_t rc, code;
  const int* later;
  std::vector<std::uint32_t>* out;
  void walk(int pos, std::uint32_t y, int dr, int dp) const {
    if (pos == to) {
      out->push_back(y | static_cast<std::uint32_t>(dr) << 24 | static_cast<std::uint32_t>(dp) << 28);
      return;
    }
    const int shift = 2 * (W - 1 - pos);
    const std::uint32_t r = (rc >> shift) & 3u, c = (code >> shift) & 3u;
    for (std::uint32_t a = 0; a < 4; ++a) {
      const int ndr = dr + (a != r), ndp = dp + (a != c);
      if (ndr <= maxr && ndp <= maxp && ndr + ndp + later[pos + 1] <= maxr + maxp)
        walk(pos + 1, y | (a << shift), ndr, ndp);
    }
  }
};

// Their probabilities (single precision, `f`), in the order found, by the
// level that excludes them, into `excl`. At W 12 level k tests the oligos at
// exactly k mismatches from rc (once each), and `found` holds only those at
// least as near the candidate as rc, rc aside; at W 8 and 10 it tests every
// oligo within k of rc once per mask holding its mismatches. The table
// (64 MB at W 12, read at random) is fetched 64 oligos ahead of the sum,
// whose order stays that of the enumeration.
void excluded(const float* f, int W, int e, const std::vector<std::uint32_t>& found, double* excl) {
  constexpr std::size_t ahead = 64;
  const std::size_t n = found.size();
  for (std::size_t i = 0; i < std::min(ahead, n); ++i) __builtin_prefetch(f + (found[i] & 0xFFFFFFu));
  for (std::size_t i = 0; i < n; ++i) {
    if (i + ahead < n) __builtin_prefetch(f + (found[i + ahead] & 0xFFFFFFu));
    const std::uint32_t y = found[i] & 0xFFFFFFu;
    const int dr = static_cast<int>((found[i] >> 24) & 15u), dp = static_cast<int>(found[i] >> 28);
    const double p = f[y];
    if (W == 12) {
      excl[dr] += p;
    } else {
      for (int k = std::max({dr, dp, 1}); k <= e; ++k) excl[k] += binomial(W - dr, k - dr) * p;
    }
  }
}

}  // namespace

double binomial(int n, int k) {
  if (k < 0 || k > n) return 0.0;
  double b = 1.0;
  for (int i = 1; i <= k; ++i) b = b * (n - k + i) / i;
  return b;  // exact: every value here is a small integer
}

void nearboth(int W, int e, std::uint32_t rc, std::uint32_t code, std::vector<std::uint32_t>& found) {
  found.clear();
  int later[13] = {0};
  for (int pos = W - 1; pos >= 0; --pos)
    later[pos] = later[pos + 1] + (((rc ^ code) >> (2 * (W - 1 - pos))) & 3u ? 1 : 0);
  // The left halves first, then for each the right halves its two numbers
  // leave room for: those depend on the room only, so each is walked once.
  const int split = W / 2;
  thread_local std::vector<std::uint32_t> lefts;
  thread_local std::vector<std::uint32_t> rights[5][5];
  lefts.clear();
  bothwalk{W, split, e, e, rc, code, later, &lefts}.walk(0, 0, 0, 0);
  bool walked[5][5] = {};
  for (const std::uint32_t l : lefts) {
    const int roomr = e - static_cast<int>((l >> 24) & 15u), roomp = e - static_cast<int>(l >> 28);
    std::vector<std::uint32_t>& z = rights[roomr][roomp];
    if (!walked[roomr][roomp]) {
      z.clear();
      bothwalk{W, W, roomr, roomp, rc, code, later, &z}.walk(split, 0, 0, 0);
      walked[roomr][roomp] = true;
    }
    // Letters in disjoint bits, numbers of at most 8 in their four bits:
    // the sum joins the two.
    for (const std::uint32_t r : z) found.push_back(l + r);
  }
}

int coverede(int W) {
  switch (W) {
    case 6: return 1;
    case 8: return 2;
    case 10: return 3;
    case 12: return 4;
    default: return -1;
  }
}

namespace {

// The sums of `wanted` over values `base(x)` of every oligo x, into `sp`.
// The oligos are split into a prefix of W - 10 letters (none up to W 10)
// and the rest: for each prefix in turn, a transform over the other
// positions (level d gains, position by position, the other three letters'
// level d - 1) gives the sums over the rest of the oligos with that prefix,
// and each wanted oligo adds those of every prefix at j mismatches from its
// own to its level d + j. `each(x, value)` sees every oligo's base value.
template <class Value, class Base, class Each>
void buildsums(spheresums<Value>& sp, int W, int e, int threads, const std::vector<std::uint32_t>& wanted,
               Base&& base, Each&& each) {
  sp.W = W;
  sp.levels = std::max(0, std::min(e, coverede(W)));
  sp.codes = wanted;
  if (!std::is_sorted(sp.codes.begin(), sp.codes.end())) mokaru::parallelsort(sp.codes, threads, std::less<std::uint32_t>{});
  sp.codes.erase(std::unique(sp.codes.begin(), sp.codes.end()), sp.codes.end());
  sp.directory();
  const int levels = sp.levels;
  mokaru::assignlarge(sp.sums, sp.codes.size() * (levels + 1), Value{0});
  const int q = std::max(0, W - 10);  // prefix letters
  const int R = W - q;                // letters of the transformed rest
  const std::size_t n = std::size_t{1} << (2 * R);
  const std::uint32_t restmask = static_cast<std::uint32_t>(n - 1);
  std::vector<std::vector<Value>> slab(levels + 1, std::vector<Value>(n, Value{0}));
  for (std::uint32_t prefix = 0; prefix < (1u << (2 * q)); ++prefix) {
    const std::uint32_t high = prefix << (2 * R);
    Value* first = slab[0].data();
    inparallel(n, threads, [&](std::size_t from, std::size_t to) {
      for (std::size_t x = from; x < to; ++x) {
        const std::uint32_t code = high | static_cast<std::uint32_t>(x);
        first[x] = base(code);
        each(code, first[x]);
      }
      for (int k = 1; k <= levels; ++k) std::fill(slab[k].begin() + from, slab[k].begin() + to, Value{0});
    });
    for (int i = 0; i < R; ++i) {
      // The four oligos that differ only at position i sit s apart.
      const std::size_t s = std::size_t{1} << (2 * (R - 1 - i));
      inparallel(n / 4, threads, [&](std::size_t from, std::size_t to) {
        std::size_t m = from;
        while (m < to) {
          const std::size_t block = m / s, j0 = m % s, j1 = std::min(s, j0 + (to - m));
          const std::size_t start = block * 4 * s;
          for (int k = levels; k >= 1; --k) {
            const Value* g = slab[k - 1].data() + start;
            Value* h = slab[k].data() + start;
            for (std::size_t j = j0; j < j1; ++j) {
              const Value g0 = g[j], g1 = g[s + j], g2 = g[2 * s + j], g3 = g[3 * s + j];
              h[j] += (g1 + g2) + g3;
              h[s + j] += (g0 + g2) + g3;
              h[2 * s + j] += (g0 + g1) + g3;
              h[3 * s + j] += (g0 + g1) + g2;
            }
          }
          m += j1 - j0;
        }
      });
    }
    // Each wanted oligo takes this prefix's sums at its rest, j levels up,
    // j the mismatches between the two prefixes; prefixes in increasing order.
    inparallel(sp.codes.size(), threads, [&](std::size_t from, std::size_t to) {
      for (std::size_t c = from; c < to; ++c) {
        const std::uint32_t x = sp.codes[c];
        const std::uint32_t pd = (x >> (2 * R)) ^ prefix;
        const int j = static_cast<int>(mokaru::countletterbits((pd | (pd >> 1)) & 0x55555555u));
        Value* row = sp.sums.data() + c * (levels + 1);
        for (int d = j; d <= levels; ++d) row[d] += slab[d - j][x & restmask];
      }
    });
  }
}

}  // namespace

spheretables buildspheres(const freqtables& t, int W, int e, int threads,
                          const std::vector<std::uint32_t>& wanted, bool bothstrands) {
  spheretables sp;
  if (bothstrands && W != 6) mokaru::assignlarge(sp.probabilities, std::size_t{1} << (2 * W), 0.0f);
  float* keep = sp.probabilities.empty() ? nullptr : sp.probabilities.data();
  buildsums(
      sp, W, e, threads, wanted, [&](std::uint32_t x) { return static_cast<float>(probability(t, W, x)); },
      [&](std::uint32_t x, float p) {
        if (keep) keep[x] = p;
      });
  return sp;
}

windowspheres buildwindowspheres(const std::vector<std::uint32_t>& histogram, int W, int e, int threads,
                                 const std::vector<std::uint32_t>& wanted) {
  windowspheres sp;
  buildsums(
      sp, W, e, threads, wanted, [&](std::uint32_t x) { return histogram[x]; }, [](std::uint32_t, std::uint32_t) {});
  return sp;
}

bool lowerrow(const spheretables& sp, const freqtables& t, std::uint32_t code, std::uint32_t rc,
              int e, int reversed, double* out, bool tight) {
  const int W = sp.W;
  const int top = std::min(e, coverede(W));
  // The two oligos' sums and probabilities, each looked up once: 0 the
  // oligo, 1 its reverse complement.
  const float* const sums[2] = {sp.of(code), reversed ? sp.of(rc) : nullptr};
  const double p[2] = {probability(t, W, code), reversed ? probability(t, W, rc) : 0.0};
  // An oligo that was not asked for gets 0, which bounds nothing.
  auto sphere = [&](int d, int which) {
    if (sums[which] == nullptr) return 0.0;
    return std::max(0.0, static_cast<double>(sums[which][d]) * (1.0 - spheremargin) - sphereslack);
  };
  // The model's value for one strand: every oligo within k mismatches once
  // per mask holding its mismatches (W 6 ... 10), or those at exactly k with
  // binomial(12, k) P12 for k >= `own` (W 12).
  auto strand = [&](int which, int k, int own) {
    if (k == 0) return p[which];
    if (W == 12) return sphere(k, which) + (k >= own ? binomial(12, k) * p[which] : 0.0);
    double v = binomial(W, k) * p[which];
    for (int d = 1; d <= k; ++d) v += binomial(W - d, k - d) * sphere(d, which);
    return v;
  };
  double excl[5] = {0, 0, 0, 0, 0};
  const bool exclusions = reversed && W != 6 && detail::mismatches(code, rc) <= 2 * top;
  // Built for one strand, the sums have no probabilities to enumerate the
  // left-out oligos with: the bound stays loose.
  const bool tightened = exclusions && tight && !sp.probabilities.empty();
  if (tightened) {
    thread_local std::vector<std::uint32_t> found;
    nearboth(W, top, rc, code, found);
    // At W 12 only those at least as near the candidate as rc, rc itself
    // aside, are left out: the others need not be read from the table.
    if (W == 12)
      std::erase_if(found, [](std::uint32_t f) {
        const std::uint32_t dr = (f >> 24) & 15u, dp = f >> 28;
        return !(dr >= 1 && dp <= dr);
      });
    excluded(sp.probabilities.data(), W, top, found, excl);
    // From the single-precision probabilities (each within 2^-24 of its
    // value, or 2^-150 below the normal range) to a bound above the sum.
    for (double& x : excl) x = x * (1.0 + 1.0 / (1u << 20)) + sphereslack;
  }
  const bool loose = exclusions && !tightened;
  double row[5] = {0, 0, 0, 0, 0};
  for (int k = 0; k <= e; ++k) {
    if (k > top) {
      // The value the model gives where it stops, exactly as the row has it.
      out[k] = reversed ? uncovered + uncovered : uncovered;
      continue;
    }
    double value = strand(0, k, 3);
    if (reversed) {
      double share;
      if (k == 0)
        share = (W == 10 || rc != code) ? p[1] : 0.0;
      else if (W == 6)
        share = strand(1, k, 3);
      else if (W == 12) {
        // P12(rc) enters untested from k = 2 on; the sphere less what is left out.
        share = k >= 2 ? binomial(12, k) * p[1] : 0.0;
        if (!(loose && detail::mismatches(code, rc) <= 2 * k))
          share += std::max(0.0, sphere(k, 1) - excl[k] * (1.0 + rowmargin));
      } else if (loose && detail::mismatches(code, rc) <= 2 * k) {
        share = 0.0;
      } else {
        share = std::max(0.0, strand(1, k, 2) - excl[k] * (1.0 + rowmargin));
      }
      value += share;
    }
    if (W == 12 && k > 0) value += row[k - 1];
    row[k] = value;
    out[k] = value * (1.0 - rowmargin);
  }
  return loose;
}

double upperscore(const scoresummary& sum, const double* lowrow, int e, bool onlybest, long long totlen) {
  constexpr double infinite = std::numeric_limits<double>::infinity();
  double bound = sum.logs, magnitude = sum.magnitude;
  for (int b = 0; b <= e; ++b) {
    if (sum.atlevel[b] == 0) continue;
    if (!(lowrow[b] > 0)) return infinite;
    const double l = std::log(lowrow[b]);
    bound -= sum.atlevel[b] * l;
    magnitude += sum.atlevel[b] * std::fabs(l);
  }
  if (!onlybest) {
    if (!(lowrow[e] > 0) || sum.total <= 0) return infinite;
    const double a = std::log(static_cast<double>(sum.total)), b = std::log(static_cast<double>(totlen));
    const double c = std::log(lowrow[e]);
    bound += a - (b + c);
    magnitude += std::fabs(a) + std::fabs(b) + std::fabs(c);
  }
  // The exact score and this bound each round their logarithms and sums:
  // far less than 1e-7 of the magnitudes involved.
  return bound + 1e-7 * (magnitude + 1.0);
}

lengthlogs::lengthlogs(const std::vector<int>& lengths, int W) {
  for (int L : lengths)
    if (L >= W && L > 0) ascending.push_back(std::log(static_cast<double>(L)));
  std::sort(ascending.begin(), ascending.end());
  firstsums.assign(ascending.size() + 1, 0.0);
  for (std::size_t k = 0; k < ascending.size(); ++k) {
    firstsums[k + 1] = firstsums[k] + ascending[k];
    if (k + 1 == ascending.size() || ascending[k + 1] != ascending[k]) {
      steps.push_back(ascending[k]);
      upto.push_back(k + 1);
    }
  }
}

double uncountedscore(const double* windows, const double* lowrow, int e, bool onlybest, long long totlen,
                      long long counted, const lengthlogs& lengths) {
  constexpr double infinite = std::numeric_limits<double>::infinity();
  // Level b alone, less lambda a sequence: S (log(X / S) + c - lambda), c =
  // -log row[b], is largest at S = q e^-lambda, q = X e^(c - 1), where it
  // is S, unless that is above X, where it is X (c - lambda).
  double X[5], c[5], q[5];
  double qsum = 0.0, windowsum = 0.0;
  for (int b = 0; b <= e; ++b) {
    X[b] = windows[b];
    windowsum += X[b];
    if (!(X[b] > 0)) {
      X[b] = 0.0;
      c[b] = q[b] = 0.0;
      continue;
    }
    if (!(lowrow[b] > 0)) return infinite;
    c[b] = -std::log(lowrow[b]);
    q[b] = X[b] * std::exp(c[b] - 1.0);
    qsum += q[b];
  }
  const std::vector<double>& logs = lengths.ascending;
  const std::size_t sequences = logs.size();
  double extra = 0.0, extramagnitude = 0.0;
  if (!onlybest) {
    // The total of occurrences is at most those counted and every window.
    const double most = static_cast<double>(counted) + windowsum;
    if (!(most > 0)) return 0.0;
    if (!(lowrow[e] > 0)) return infinite;
    const double a = std::log(most), t = std::log(static_cast<double>(totlen)), l = std::log(lowrow[e]);
    extra = a - (t + l);
    extramagnitude = std::fabs(a) + std::fabs(t) + std::fabs(l);
  }
  if (sequences == 0 || !(qsum > 0)) return extra + 1e-7 * (extramagnitude + 1.0);
  // The relaxation at lambda: every level's best less lambda a sequence,
  // plus lambda for each sequence, less its log-length, where that gains.
  // It bounds the score at every lambda and is convex in lambda; its lowest
  // point is where the sequences the levels take, taken(lambda), decreasing,
  // meet those that gain, a step function of the log-lengths.
  auto taken = [&](double lambda) {
    const double scale = std::exp(-lambda);
    double S = 0.0;
    for (int b = 0; b <= e; ++b) S += std::min(X[b], q[b] * scale);
    return S;
  };
  // The lambda where taken(lambda) is K (0 < K < every window): taken is
  // the windows of the levels still capped (lambda below log(q / X)) plus
  // e^-lambda times q of the others, so each stretch between two levels'
  // caps is solved in closed form. `from` when none holds it (rounding).
  auto where = [&](double K, double from) {
    double cap[5], sorted[5];
    int levels = 0;
    for (int b = 0; b <= e; ++b) {
      cap[b] = X[b] > 0 ? std::log(q[b] / X[b]) : 0.0;
      if (!(X[b] > 0)) continue;
      int at = levels++;  // kept ascending
      for (; at > 0 && sorted[at - 1] > cap[b]; --at) sorted[at] = sorted[at - 1];
      sorted[at] = cap[b];
    }
    for (int j = levels; j >= 1; --j) {
      // From the j-th lowest cap to the next: the levels of the j lowest
      // caps uncapped.
      double capped = 0.0, free = 0.0;
      for (int b = 0; b <= e; ++b) {
        if (!(X[b] > 0)) continue;
        if (cap[b] <= sorted[j - 1])
          free += q[b];
        else
          capped += X[b];
      }
      if (!(K > capped) || !(free > 0)) continue;
      const double lambda = std::log(free / (K - capped));
      if (lambda >= sorted[j - 1] && (j == levels || lambda <= sorted[j])) return lambda;
    }
    return from;
  };
  // The first step whose count reaches taken there: the lowest point is
  // at that step, or between it and the one before, where taken meets the
  // count before it; past the last step when taken stays above them all.
  const std::vector<double>& steps = lengths.steps;
  std::size_t lo = 0, hi = steps.size();
  while (lo < hi) {
    const std::size_t mid = (lo + hi) / 2;
    if (taken(steps[mid]) <= static_cast<double>(lengths.upto[mid]))
      hi = mid;
    else
      lo = mid + 1;
  }
  double lambda;
  if (lo == steps.size()) {
    lambda = where(static_cast<double>(sequences), steps.back());
  } else {
    const double before = lo == 0 ? 0.0 : static_cast<double>(lengths.upto[lo - 1]);
    lambda = lo == 0 || taken(steps[lo]) >= before ? steps[lo] : where(before, steps[lo]);
  }
  auto gaining = [&](double at) {
    return static_cast<std::size_t>(std::lower_bound(logs.begin(), logs.end(), at) - logs.begin());
  };
  const double scale = std::exp(-lambda);
  double bound = extra, magnitude = extramagnitude;
  for (int b = 0; b <= e; ++b) {
    if (X[b] == 0.0) continue;
    const double S = q[b] * scale;
    const double v = S <= X[b] ? S : X[b] * (c[b] - lambda);
    bound += v;
    magnitude += std::fabs(v) + X[b] * (std::fabs(c[b]) + std::fabs(lambda));
  }
  const std::size_t k = gaining(lambda);
  const double gain = static_cast<double>(k) * lambda - lengths.firstsums[k];
  bound += gain;
  magnitude += static_cast<double>(k) * std::fabs(lambda) + std::fabs(lengths.firstsums[k]);
  // The exact score and this bound each round their logarithms and sums:
  // far less than 1e-7 of the magnitudes involved.
  return bound + 1e-7 * (magnitude + 1.0);
}

}  // namespace finder
