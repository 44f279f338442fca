#include "occscan.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

#include "alphabet.h"
#include "oligoletters.h"
#include "threads.h"

namespace oligoscan {

namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The coded letters of one sequence: codes, the run of letters A, C, G, T
// ending at each position and, when `pack` is set, the last 32 letters
// ending there two bits each (the latest lowest), for windows up to 32 long.
struct codedtext {
  std::vector<int> codes, run;
  std::vector<std::uint64_t> packed;
  bool pack = false;
};

// chartoint(lower(c)) for every character, looked up instead of computed.
const std::array<int, 256>& codetable() {
  static const std::array<int, 256> codeof = [] {
    std::array<int, 256> table{};
    for (int c = 0; c < 256; ++c) table[c] = mokaru::codelowercase(lower(static_cast<char>(c)));
    return table;
  }();
  return codeof;
}

// Calls f(p, nuclei) for every usable window start p of sequence i, with
// the window's m letter codes at `nuclei`. With both strands the starts run
// over the doubled text, except those whose window straddles the joint. The
// letters are coded once per sequence, and a window is usable when the run
// of letters A, C, G, T ending at its last position is at least m long. A
// store of forward texts only gets its reverse halves coded from them: the
// complement of a, c, g, t is the letter of code 3 - code, and every other
// character keeps its code (as revcomp gives it).
template <class F>
void eachwindow(const seqstore& store, int i, int m, codedtext& t, F&& f) {
  const std::string& text = store.sequence[i];
  const int L = store.lens[i];
  const int n = store.reversed ? 2 * L : L;
  const int last = n - m;
  if (last < 0) return;
  const std::array<int, 256>& codeof = codetable();
  t.codes.resize(n);
  t.run.resize(n);
  if (t.pack) t.packed.resize(n);
  std::uint64_t window = 0;
  const bool made = store.reversed && store.forwardonly;
  for (int k = 0; k < n; ++k) {
    int code;
    if (made && k >= L) {
      code = codeof[static_cast<unsigned char>(text[n - 1 - k])];
      if (code >= 0 && code <= 3) code = 3 - code;
    } else {
      code = codeof[static_cast<unsigned char>(text[k])];
    }
    const bool letter = code >= 0 && code <= 3;
    t.codes[k] = code;
    t.run[k] = letter ? (k > 0 ? t.run[k - 1] : 0) + 1 : 0;
    if (t.pack)
      t.packed[k] = window = (window << 2) | (letter ? static_cast<std::uint64_t>(code) : 0);
  }
  for (int p = 0; p <= last; ++p) {
    if (store.reversed && p >= L - m + 1 && p < L) continue;
    if (t.run[p + m - 1] >= m) f(p, t.codes.data() + p);
  }
}

// A store of forward texts (its reverse halves, with both strands, made by
// the scans): every usable forward window of sequence i, up to 32 letters,
// as f(packed), its m letters two bits each (the first highest), until f
// returns true. The reverse half's usable windows are the reverse
// complements of these, one each: its windows straddling the joint are not
// usable, and the complement of a letter is a letter.
template <class F>
void eachforwardwindow(const seqstore& store, int i, int m, F&& f) {
  const std::string& text = store.sequence[i];
  const int L = store.lens[i];
  const std::array<int, 256>& codeof = codetable();
  const std::uint64_t mask = m == 32 ? ~std::uint64_t{0} : (std::uint64_t{1} << (2 * m)) - 1;
  std::uint64_t window = 0;
  int run = 0;
  for (int k = 0; k < L; ++k) {
    const int code = codeof[static_cast<unsigned char>(text[k])];
    if (code < 0 || code > 3) {
      run = 0;
      continue;
    }
    window = ((window << 2) | static_cast<std::uint64_t>(code)) & mask;
    if (++run >= m && f(window)) return;
  }
}

// The reverse complement of m packed letters.
std::uint64_t packedreverse(std::uint64_t packed, int m) {
  std::uint64_t out = 0;
  for (int j = 0; j < m; ++j, packed >>= 2) out = (out << 2) | (3 - (packed & 3));
  return out;
}

// The letters of m packed ones, the first first.
void unpack(std::uint64_t packed, int m, int* nuclei) {
  for (int j = m - 1; j >= 0; --j, packed >>= 2) nuclei[j] = static_cast<int>(packed & 3);
}

// Windows are looked up in a set of every oligo of m letters, one bit each,
// up to this length, when the oligos to mark are few.
constexpr int mostsetletters = 13;
constexpr double mostmarked = 1 << 22;

// How many oligos of m letters lie within d mismatches of one.
double neighbourhood(int m, int d) {
  double n = 0.0, term = 1.0;  // binomial(m, k) 3^k
  for (int k = 0; k <= std::min(d, m); ++k) {
    n += term;
    term = term * (m - k) / (k + 1) * 3;
  }
  return n;
}

struct oligoset {
  std::vector<std::uint64_t> bits;
  explicit oligoset(int m) : bits(((std::size_t{1} << (2 * m)) + 63) / 64, 0) {}
  void add(std::uint64_t code) { bits[code >> 6] |= std::uint64_t{1} << (code & 63); }
  bool has(std::uint64_t code) const { return (bits[code >> 6] >> (code & 63)) & 1; }
};

// The sequences in at most 64 blocks, on `threads` threads: f(b, from, to)
// for block b, sequences from ... to - 1. Its callers keep a result a block
// and add them afterwards (integers, in any order).
constexpr int mostblocks = 64;
int sequenceblocks(const seqstore& store) { return std::max(1, std::min(store.totseq, mostblocks)); }
template <class F>
void eachblock(const seqstore& store, int threads, F&& f) {
  const int blocks = sequenceblocks(store);
  mokaru::parallelfor(blocks, threads, [&](int b) {
    f(b, static_cast<int>(static_cast<long long>(store.totseq) * b / blocks),
      static_cast<int>(static_cast<long long>(store.totseq) * (b + 1) / blocks));
  });
}

// Calls f(code) for every oligo within d mismatches of `code` (m letters),
// changing positions `from` on only.
template <class F>
void eachneighbour(std::uint64_t code, int m, int d, int from, F&& f) {
  f(code);
  if (d == 0) return;
  for (int j = from; j < m; ++j) {
    const int shift = 2 * (m - 1 - j);
    const std::uint64_t letter = (code >> shift) & 3;
    for (std::uint64_t b = 0; b < 4; ++b)
      if (b != letter) eachneighbour((code & ~(std::uint64_t{3} << shift)) | (b << shift), m, d - 1, j + 1, f);
  }
}

// Whether scanoccs looks the windows of `oligo` up in a set (a store of
// forward texts, letters A, C, G, T only, a neighbourhood the set holds),
// with its packed letters into `wanted`.
bool setscanned(const seqstore& store, const std::string& oligo, int MAXERR, std::uint64_t& wanted) {
  const int m = static_cast<int>(oligo.size());
  wanted = 0;
  bool letters = m > 0;
  for (char c : oligo) {
    const int code = mokaru::codelowercase(lower(c));
    letters = letters && code >= 0 && code <= 3;
    wanted = (wanted << 2) | static_cast<std::uint64_t>(code & 3);
  }
  return store.forwardonly && letters && m <= mostsetletters && neighbourhood(m, MAXERR) <= mostmarked;
}

// The sums of a count's logarithms: of each position's largest frequency
// and of its smallest (plus 0.001).
void finishstats(occstats& stats) {
  const int m = static_cast<int>(stats.counts.size());
  for (int j = 0; j < m; ++j) {
    double largest = 0.0, smallest = 1.0;
    for (int b = 0; b < 4; ++b) {
      const double f = static_cast<double>(stats.counts[j][b]) / stats.total;
      if (f > largest) largest = f;
      if (f < smallest) smallest = f;
    }
    stats.minsum += std::log(smallest + 0.001);
    stats.maxsum += std::log(largest);
  }
}

}  // namespace

occstats scanoccs(const seqstore& store, const std::string& oligo, int MAXERR) {
  // Through a set of the windows near the oligo (either strand): the pass
  // of many oligos, with one.
  std::uint64_t packed = 0;
  if (setscanned(store, oligo, MAXERR, packed)) return scanoccsall(store, {{oligo, MAXERR}}, 1).front();
  const int m = static_cast<int>(oligo.size());
  occstats stats;
  stats.counts.assign(m, {0, 0, 0, 0});
  std::string folded = oligo;
  for (char& c : folded) c = lower(c);
  // A usable window holds only a, c, g, t, so a letter equals the folded
  // oligo's exactly when their codes are equal.
  std::vector<int> want(m);
  for (int j = 0; j < m; ++j) want[j] = mokaru::codelowercase(folded[j]);
  // Up to 32 letters, the mismatches of a window are counted on its packed
  // codes.
  codedtext t;
  t.pack = m <= 32 && std::all_of(want.begin(), want.end(), [](int w) { return w >= 0 && w <= 3; });
  std::uint64_t wanted = 0;
  for (int j = 0; j < m && t.pack; ++j)
    wanted = (wanted << 2) | static_cast<std::uint64_t>(want[j] & 3);
  const std::uint64_t lows = t.pack ? mokaru::lowbits(m) : 0;
  auto take = [&](const int* nuclei) {
    ++stats.total;
    for (int j = 0; j < m; ++j) ++stats.counts[j][nuclei[j]];
  };
  for (int i = 0; i < store.totseq; ++i) {
    eachwindow(store, i, m, t, [&](int p, const int* nuclei) {
      int mismatches = 0;
      if (t.pack) {
        mismatches = mokaru::differingletters(t.packed[p + m - 1], wanted, lows);
      } else {
        for (int j = 0; j < m; ++j) mismatches += nuclei[j] != want[j];
      }
      if (mismatches <= MAXERR) take(nuclei);
    });
  }
  finishstats(stats);
  return stats;
}

std::vector<occstats> scanoccsall(const seqstore& store, const std::vector<std::pair<std::string, int>>& oligos,
                                  int threads) {
  std::vector<occstats> out(oligos.size());
  // The oligos of each length that scanoccs would look up in a set: their
  // letters and reverse complements.
  struct looked {
    std::size_t k;
    std::uint64_t forward, backward;
    int MAXERR;
  };
  std::vector<std::vector<looked>> bylength(mostsetletters + 1);
  for (std::size_t k = 0; k < oligos.size(); ++k) {
    const std::string& oligo = oligos[k].first;
    const int m = static_cast<int>(oligo.size()), MAXERR = oligos[k].second;
    std::uint64_t wanted = 0;
    if (!setscanned(store, oligo, MAXERR, wanted)) {
      out[k] = scanoccs(store, oligo, MAXERR);
      continue;
    }
    bylength[m].push_back({k, wanted, packedreverse(wanted, m), MAXERR});
  }
  const bool both = store.reversed != 0;
  for (int m = 1; m <= mostsetletters; ++m) {
    const std::vector<looked>& these = bylength[m];
    if (these.empty()) continue;
    // Every window near any of them, then each window so marked against
    // each oligo, as its own scan does; in blocks of sequences whose counts
    // are added afterwards (integers, in any order).
    oligoset near(m);
    for (const looked& o : these) {
      eachneighbour(o.forward, m, o.MAXERR, 0, [&](std::uint64_t code) { near.add(code); });
      if (both) eachneighbour(o.backward, m, o.MAXERR, 0, [&](std::uint64_t code) { near.add(code); });
    }
    const std::uint64_t lows = mokaru::lowbits(m);
    std::vector<std::vector<occstats>> part(sequenceblocks(store), std::vector<occstats>(these.size()));
    eachblock(store, threads, [&](int b, int from, int to) {
      std::vector<occstats>& mine = part[b];
      for (occstats& st : mine) st.counts.assign(m, {0, 0, 0, 0});
      int nuclei[mostsetletters];
      auto take = [&](occstats& st) {
        ++st.total;
        for (int j = 0; j < m; ++j) ++st.counts[j][nuclei[j]];
      };
      for (int i = from; i < to; ++i)
        eachforwardwindow(store, i, m, [&](std::uint64_t window) {
          if (!near.has(window)) return false;
          for (std::size_t o = 0; o < these.size(); ++o) {
            if (mokaru::differingletters(window, these[o].forward, lows) <= these[o].MAXERR) {
              unpack(window, m, nuclei);
              take(mine[o]);
            }
            if (both && mokaru::differingletters(window, these[o].backward, lows) <= these[o].MAXERR) {
              unpack(packedreverse(window, m), m, nuclei);
              take(mine[o]);
            }
          }
          return false;
        });
    });
    for (std::size_t o = 0; o < these.size(); ++o) {
      occstats& st = out[these[o].k];
      st.counts.assign(m, {0, 0, 0, 0});
      for (const std::vector<occstats>& block : part) {
        st.total += block[o].total;
        for (int j = 0; j < m; ++j)
          for (int c = 0; c < 4; ++c) st.counts[j][c] += block[o].counts[j][c];
      }
      finishstats(st);
    }
  }
  return out;
}

double matchperc(const occstats& stats, const int* nuclei) {
  const int m = static_cast<int>(stats.counts.size());
  double S = 0.0;
  for (int j = 0; j < m; ++j)
    S += std::log(static_cast<double>(stats.counts[j][nuclei[j]])) -
         std::log(static_cast<double>(stats.total));
  return 100 * (S - stats.minsum) / (stats.maxsum - stats.minsum);
}

countmatrix scanbest(const seqstore& store, const std::string& oligo, const occstats& stats,
                     const std::function<bool(double)>& accept,
                     const std::function<void(const occurrence&)>& emit,
                     const std::function<void(int)>& beginsequence) {
  const int m = static_cast<int>(oligo.size());
  countmatrix best(m, {0, 0, 0, 0});
  // The logarithms of the counts, taken once: the same values matchperc
  // takes window by window, so the percentages are identical.
  std::vector<std::array<double, 4>> logcount(m);
  for (int j = 0; j < m; ++j)
    for (int b = 0; b < 4; ++b) logcount[j][b] = std::log(static_cast<double>(stats.counts[j][b]));
  const double logtotal = std::log(static_cast<double>(stats.total));
  codedtext t;
  for (int i = 0; i < store.totseq; ++i) {
    if (beginsequence) beginsequence(i);
    const int L = store.lens[i];
    eachwindow(store, i, m, t, [&](int p, const int* nuclei) {
      double S = 0.0;
      for (int j = 0; j < m; ++j) S += logcount[j][nuclei[j]] - logtotal;
      const double percentage = 100 * (S - stats.minsum) / (stats.maxsum - stats.minsum);
      if (!accept(percentage)) return;
      occurrence o;
      o.sequence = i;
      o.start = p;
      o.reverse = p >= L;
      o.position = o.reverse ? 2 * L - p - m + 1 : p + 1;
      o.nuclei = nuclei;
      o.percentage = percentage;
      o.strong = percentage >= strongmatch;
      if (o.strong)
        for (int j = 0; j < m; ++j) ++best[j][nuclei[j]];
      emit(o);
    });
  }
  return best;
}

namespace {

// What sequencesreaching decides a window by, made once for a count.
struct reachplan {
  int m = 0;
  std::vector<std::array<double, 4>> term;
  double minsum = 0.0, range = 0.0, threshold = 0.0, needed = 0.0;
  bool prune = false;
  std::vector<double> rest;
  std::uint64_t top = 0;  // each position's letter of the largest term (the last 32)
  int offtop = 0;         // the fewest letters off the top ones that rule a window out

  // Whether a window of these letters reaches the threshold.
  bool reaches(const int* nuclei) const {
    double S = 0.0;
    for (int j = 0; j < m; ++j) {
      if (prune && !(S + rest[j] >= needed)) return false;
      S += term[j][nuclei[j]];
    }
    return 100 * (S - minsum) / range >= threshold;
  }
};

reachplan planreach(const occstats& stats, double threshold) {
  reachplan r;
  const int m = r.m = static_cast<int>(stats.counts.size());
  r.threshold = threshold;
  r.minsum = stats.minsum;
  r.term.resize(m);
  for (int j = 0; j < m; ++j)
    for (int b = 0; b < 4; ++b)
      r.term[j][b] = std::log(static_cast<double>(stats.counts[j][b])) -
                     std::log(static_cast<double>(stats.total));
  // A window is given up once the terms still to come, each at its
  // position's largest, cannot lift its sum to the threshold's (with a margin
  // far above the rounding of these sums). Only with a positive, finite
  // denominator, where a larger sum means a larger percentage.
  r.range = stats.maxsum - stats.minsum;
  r.prune = std::isfinite(r.range) && r.range > 0.0 && std::isfinite(stats.minsum);
  r.rest.assign(m + 1, 0.0);
  double scale = 1.0 + std::fabs(stats.minsum) + std::fabs(stats.maxsum);
  // Each position's letter of the largest term, and the least any other
  // letter there falls short of it.
  std::vector<double> shortfall(m);
  for (int j = m - 1; j >= 0; --j) {
    int b0 = 0;
    for (int b = 1; b < 4; ++b)
      if (r.term[j][b] > r.term[j][b0]) b0 = b;
    shortfall[j] = HUGE_VAL;
    for (int b = 0; b < 4; ++b)
      if (b != b0) shortfall[j] = std::min(shortfall[j], r.term[j][b0] - r.term[j][b]);
    r.rest[j] = r.rest[j + 1] + r.term[j][b0];
    scale += std::fabs(r.term[j][b0]);
    if (m - 1 - j < 32) r.top |= static_cast<std::uint64_t>(b0) << (2 * (m - 1 - j));
  }
  r.needed = stats.minsum + threshold / 100 * r.range - 1e-6 * scale;
  // A window with k letters off the top ones falls short of the largest sum
  // by at least the k smallest shortfalls: past the slack it is given up
  // without its terms.
  std::sort(shortfall.begin(), shortfall.end());
  const double slack = r.rest[0] - r.needed;
  r.offtop = m + 1;
  double fallen = 0.0;
  for (int k = 0; k < m; ++k) {
    fallen += shortfall[k];
    if (fallen > slack) {
      r.offtop = k + 1;
      break;
    }
  }
  return r;
}

// Whether the windows that reach the threshold can be listed in a set: a
// store of forward texts, and few oligos within offtop - 1 of the top letters.
bool reachbyset(const seqstore& store, const reachplan& r) {
  return store.forwardonly && r.prune && r.m > 0 && r.m <= mostsetletters &&
         neighbourhood(r.m, r.offtop - 1) <= mostmarked;
}

// The oligos within offtop - 1 of the top letters that reach the threshold
// (a window's verdict depends on its letters alone), and with both strands
// their reverse complements, which mark the forward windows whose reverse
// strand reaches it.
oligoset reachingset(const seqstore& store, const reachplan& r) {
  const bool both = store.reversed != 0;
  oligoset reaching(r.m);
  int nuclei[mostsetletters];
  eachneighbour(r.top, r.m, r.offtop - 1, 0, [&](std::uint64_t code) {
    unpack(code, r.m, nuclei);
    if (!r.reaches(nuclei)) return;
    reaching.add(code);
    if (both) reaching.add(packedreverse(code, r.m));
  });
  return reaching;
}

// The sequences holding a window that reaches it, window by window.
int holdersbywindow(const seqstore& store, const reachplan& r) {
  const int m = r.m;
  int holders = 0;
  codedtext t;
  t.pack = r.prune && m <= 32;
  const std::uint64_t lows = t.pack ? mokaru::lowbits(m) : 0;
  for (int i = 0; i < store.totseq; ++i) {
    bool holds = false;
    eachwindow(store, i, m, t, [&](int p, const int* nuclei) {
      if (holds) return;
      if (t.pack) {
        if (mokaru::differingletters(t.packed[p + m - 1], r.top, lows) >= r.offtop) return;
      }
      holds = r.reaches(nuclei);
    });
    holders += holds;
  }
  return holders;
}

}  // namespace

int sequencesreaching(const seqstore& store, const occstats& stats, double threshold) {
  return sequencesreachingall(store, {stats}, threshold, 1).front();
}

std::vector<int> sequencesreachingall(const seqstore& store, const std::vector<occstats>& stats, double threshold,
                                      int threads) {
  const int n = static_cast<int>(stats.size());
  std::vector<int> out(n, 0);
  std::vector<reachplan> plans(n);
  std::vector<char> byset(n, 0);
  for (int k = 0; k < n; ++k) {
    plans[k] = planreach(stats[k], threshold);
    byset[k] = reachbyset(store, plans[k]);
  }
  // The others window by window, each on its own.
  std::vector<int> alone;
  for (int k = 0; k < n; ++k)
    if (!byset[k]) alone.push_back(k);
  mokaru::parallelfor(static_cast<int>(alone.size()), threads,
                      [&](int a) { out[alone[a]] = holdersbywindow(store, plans[alone[a]]); });
  // Each other one's set of the windows that reach it.
  std::vector<int> listed;
  for (int k = 0; k < n; ++k)
    if (byset[k]) listed.push_back(k);
  if (listed.empty()) return out;
  std::vector<oligoset> sets(listed.size(), oligoset(0));
  mokaru::parallelfor(static_cast<int>(listed.size()), threads,
                      [&](int x) { sets[x] = reachingset(store, plans[listed[x]]); });
  // For each length, the union of its sets, which a window must be in to
  // be in any of them; then one pass over the forward texts for all of that
  // length, each sequence until every one is marked (a length at a time, so
  // that its sets stay in the cache), in blocks of sequences whose counts
  // are added afterwards.
  std::vector<std::vector<int>> part(sequenceblocks(store), std::vector<int>(listed.size(), 0));
  for (int m = 1; m <= mostsetletters; ++m) {
    std::vector<int> members;  // indices into `listed`
    oligoset any(m);
    for (std::size_t x = 0; x < listed.size(); ++x)
      if (plans[listed[x]].m == m) {
        members.push_back(static_cast<int>(x));
        for (std::size_t w = 0; w < any.bits.size(); ++w) any.bits[w] |= sets[x].bits[w];
      }
    if (members.empty()) continue;
    eachblock(store, threads, [&](int b, int from, int to) {
      std::vector<int>& mine = part[b];
      std::vector<char> held(members.size());
      for (int i = from; i < to; ++i) {
        std::fill(held.begin(), held.end(), 0);
        std::size_t pending = members.size();
        eachforwardwindow(store, i, m, [&](std::uint64_t window) {
          if (!any.has(window)) return false;
          for (std::size_t y = 0; y < members.size(); ++y)
            if (!held[y] && sets[members[y]].has(window)) {
              held[y] = 1;
              --pending;
            }
          return pending == 0;
        });
        for (std::size_t y = 0; y < members.size(); ++y) mine[members[y]] += held[y];
      }
    });
  }
  for (const std::vector<int>& block : part)
    for (std::size_t x = 0; x < listed.size(); ++x) out[listed[x]] += block[x];
  return out;
}

std::string windowletters(const int* nuclei, int m) {
  std::string letters(static_cast<std::size_t>(m), ' ');
  for (int j = 0; j < m; ++j) letters[j] = alphabet[nuclei[j]];
  return letters;
}

}  // namespace oligoscan
