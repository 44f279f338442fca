#include "families.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "alphabet.h"
#include "emkernels.h"
#include "threads.h"

namespace motifexport {

namespace {

// log P(letter at p | the letters before it), lower orders at a sequence's
// start or after another letter; 0 for another letter.
double logletter(const letterlogs& m, const std::vector<unsigned char>& c, std::size_t p) {
  const int x = c[p];
  if (x == mokaru::otherbase) return 0.0;
  if (p >= 2 && c[p - 1] < mokaru::otherbase && c[p - 2] < mokaru::otherbase) return m.third[c[p - 2] * 16 + c[p - 1] * 4 + x];
  if (p >= 1 && c[p - 1] < mokaru::otherbase) return m.second[c[p - 1] * 4 + x];
  return m.first[x];
}

double information(const std::array<double, 4>& column, const std::array<double, 4>& letters) {
  double bits = 0.0;
  for (int b = 0; b < 4; ++b)
    if (column[b] > 0) bits += column[b] * std::log2(column[b] / letters[b]);
  return bits;
}

// The maximisation step: the columns from their expected counts with the
// pseudocount spread as the letters.
void maximise(zoopsmodel& model, const std::vector<std::array<double, 4>>& counts, const std::vector<sequencecall>& calls,
              const markovchain& chain, const emsettings& s) {
  for (std::size_t j = 0; j < counts.size(); ++j) {
    if (!model.uniform.empty() && model.uniform[j]) continue;  // a dyad's spacer stays free
    const double total = counts[j][0] + counts[j][1] + counts[j][2] + counts[j][3];
    for (int b = 0; b < 4; ++b)
      model.theta[j][b] = (counts[j][b] + s.pseudocount * chain.letters[b]) / (total + s.pseudocount);
  }
  const double n = static_cast<double>(calls.size());
  double sum = 0.0;
  for (const sequencecall& c : calls) sum += c.posterior;
  model.gamma = std::clamp(sum / n, 0.5 / n, 1.0 - 0.5 / n);
}

// Iterates from `model` until no probability moves by the tolerance (after
// the least iterations) or the most iterations are done.
void iterate(zoopsmodel& model, int least, int most, const std::vector<codedsequence>& sequences,
             const markovchain& chain, bool bothstrands, const emsettings& s) {
  for (int it = 0; it < most; ++it) {
    std::vector<std::array<double, 4>> counts;
    const std::vector<sequencecall> calls = expectation(model, sequences, bothstrands, &counts, s.threads);
    const std::vector<std::array<double, 4>> before = model.theta;
    maximise(model, counts, calls, chain, s);
    double moved = 0.0;
    for (std::size_t j = 0; j < before.size(); ++j)
      for (int b = 0; b < 4; ++b) moved = std::max(moved, std::fabs(before[j][b] - model.theta[j][b]));
    if (it + 1 >= least && moved < s.tolerance) break;
  }
}

}  // namespace

markovchain fitmarkov(const std::vector<std::string_view>& texts, bool bothstrands) {
  markovchain m;
  std::array<double, 4> first, letters;
  std::array<double, 16> second;
  std::array<double, 64> third;
  first.fill(1.0);
  letters.fill(1.0);
  second.fill(1.0);
  third.fill(1.0);
  auto count = [&](const std::vector<int>& c) {
    for (std::size_t p = 0; p < c.size(); ++p) {
      if (c[p] == mokaru::otherbase) continue;
      letters[c[p]] += 1;
      if (p == 0 || c[p - 1] == mokaru::otherbase) first[c[p]] += 1;
      if (p >= 1 && c[p - 1] != mokaru::otherbase) second[c[p - 1] * 4 + c[p]] += 1;
      if (p >= 2 && c[p - 1] != mokaru::otherbase && c[p - 2] != mokaru::otherbase)
        third[c[p - 2] * 16 + c[p - 1] * 4 + c[p]] += 1;
    }
  };
  std::vector<int> codes;
  for (std::string_view t : texts) {
    codes.assign(t.size(), 4);
    for (std::size_t p = 0; p < t.size(); ++p) codes[p] = mokaru::basecode(t[p]);
    count(codes);
    if (bothstrands) {
      std::reverse(codes.begin(), codes.end());
      for (int& c : codes)
        if (c != mokaru::otherbase) c = 3 - c;
      count(codes);
    }
  }
  auto normalise = [](double* v, int n) {
    double total = 0;
    for (int k = 0; k < n; ++k) total += v[k];
    for (int k = 0; k < n; ++k) v[k] /= total;
  };
  normalise(first.data(), 4);
  normalise(letters.data(), 4);
  for (int a = 0; a < 4; ++a) normalise(second.data() + 4 * a, 4);
  for (int ab = 0; ab < 16; ++ab) normalise(third.data() + 4 * ab, 4);
  m.first = first;
  m.letters = letters;
  m.second = second;
  m.third = third;
  return m;
}

std::vector<codedsequence> codesequences(const std::vector<std::string_view>& texts, const markovchain& chain) {
  auto logs = std::make_shared<letterlogs>();
  for (std::size_t k = 0; k < 4; ++k) logs->first[k] = std::log(chain.first[k]);
  for (std::size_t k = 0; k < 16; ++k) logs->second[k] = std::log(chain.second[k]);
  for (std::size_t k = 0; k < 64; ++k) logs->third[k] = std::log(chain.third[k]);
  std::vector<codedsequence> out(texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    codedsequence& s = out[i];
    s.codes.resize(texts[i].size());
    for (std::size_t p = 0; p < texts[i].size(); ++p) s.codes[p] = static_cast<unsigned char>(mokaru::basecode(texts[i][p]));
    s.logs = logs;
    s.lettersonly = std::find(s.codes.begin(), s.codes.end(), mokaru::otherbase) == s.codes.end();
  }
  return out;
}

void logprefix(const codedsequence& s, std::vector<double>& prefix) {
  prefix.assign(s.codes.size() + 1, 0.0);
  for (std::size_t p = 0; p < s.codes.size(); ++p) prefix[p + 1] = prefix[p] + logletter(*s.logs, s.codes, p);
}

namespace {

// Adds `prior` to every term; returns the largest of them and `none`. Four
// running maxima, so that no step waits on the last: the largest of doubles
// is the same whichever order they come in (but for the sign of a zero,
// which nothing after tells apart: x - 0 and x + 0 are x, and exp(-0) is
// exp(0)).
double addprior(double* terms, std::size_t n, double prior, double none) {
  double top[4] = {none, none, none, none};
  std::size_t k = 0;
  for (; k + 4 <= n; k += 4)
    for (int l = 0; l < 4; ++l) {
      const double t = terms[k + l] += prior;
      top[l] = top[l] < t ? t : top[l];
    }
  for (; k < n; ++k) {
    const double t = terms[k] += prior;
    top[0] = top[0] < t ? t : top[0];
  }
  for (int l = 1; l < 4; ++l) top[0] = top[0] < top[l] ? top[l] : top[0];
  return top[0];
}

// One sequence's share of a batch: its terms (log odds of each window and
// strand, then posteriors) from `from`, `n` of them, its window starts from
// `startfrom`.
struct batchentry {
  std::size_t sequence = 0, from = 0, n = 0, startfrom = 0;
  double top = 0.0, none = 0.0, total = 0.0;
  double posterior = 0.0, bestposterior = 0.0;
  std::size_t bestterm = 0;
};

// Sequences whose sums along their terms go side by side: each sum takes
// its own terms in order, and the sums of several sequences overlap instead
// of each addition waiting on the one before.
constexpr int batchsequences = 4;
constexpr std::size_t batchterms = 1 << 16;  // a batch's terms, beyond one sequence's

// step(entry, j) for every entry's terms j = 0 ... n - 1 in turn: a full
// batch's four side by side over their common length (on copies, whose
// sums stay in registers), then what each has left.
template <class Step>
void alongside(batchentry* e, int count, Step&& step) {
  std::size_t k = 0;
  if (count == batchsequences) {
    const std::size_t common = std::min({e[0].n, e[1].n, e[2].n, e[3].n});
    batchentry a = e[0], b = e[1], c = e[2], d = e[3];
    for (; k < common; ++k) {
      step(a, k);
      step(b, k);
      step(c, k);
      step(d, k);
    }
    e[0] = a;
    e[1] = b;
    e[2] = c;
    e[3] = d;
  }
  for (int s = 0; s < count; ++s)
    for (std::size_t j = k; j < e[s].n; ++j) step(e[s], j);
}

}  // namespace

std::vector<sequencecall> expectation(const zoopsmodel& model, const std::vector<codedsequence>& sequences,
                                      bool bothstrands, std::vector<std::array<double, 4>>* counts, int threads) {
  const int W = static_cast<int>(model.theta.size());
  std::vector<std::array<double, 4>> logtheta(W);
  for (int j = 0; j < W; ++j)
    for (int b = 0; b < 4; ++b) logtheta[j][b] = std::log(model.theta[j][b]);
  std::vector<sequencecall> calls(sequences.size());
  // Sequences in chunks of a fixed size, each with its own counts, summed in
  // chunk order: the same sums for any number of threads.
  constexpr std::size_t chunk = 16;
  const std::size_t chunks = (sequences.size() + chunk - 1) / chunk;
  std::vector<std::vector<std::array<double, 4>>> partial(counts != nullptr ? chunks : 0);
  const int strands = bothstrands ? 2 : 1;
  const double none = std::log(1.0 - model.gamma);  // the log prior of no site
  mokaru::parallelfor(static_cast<int>(chunks), threads, [&](int c) {
    std::vector<std::array<double, 4>>* sums = nullptr;
    if (counts != nullptr) {
      partial[c].assign(W, {0.0, 0.0, 0.0, 0.0});
      sums = &partial[c];
    }
    const emkernels::kernelset& kernels = emkernels::current();
    // Each thread's buffers kept from chunk to chunk (and on the caller's
    // thread from step to step), which would otherwise be given back and
    // faulted in again for every chunk.
    thread_local emkernels::scratch space;
    thread_local std::vector<double> forward, reverse, prefix;
    thread_local std::vector<double> terms;  // the batch's log odds of each window and strand, then their posteriors
    thread_local std::vector<double> values;
    thread_local std::vector<int> starts;
    terms.clear();
    starts.clear();
    batchentry batch[batchsequences];
    int count = 0;
    // The batch's sequences from their log odds to their calls and sums, in
    // sequence order.
    auto finish = [&]() {
      values.resize(terms.size());
      // Each term less its sequence's largest, then less the log of their
      // sum: the posteriors.
      for (int s = 0; s < count; ++s)
        kernels.exps(terms.data() + batch[s].from, batch[s].n, batch[s].top, values.data() + batch[s].from);
      for (int s = 0; s < count; ++s) batch[s].total = std::exp(batch[s].none - batch[s].top);
      alongside(batch, count, [&](batchentry& e, std::size_t j) { e.total += values[e.from + j]; });
      for (int s = 0; s < count; ++s) {
        batchentry& e = batch[s];
        kernels.exps(terms.data() + e.from, e.n, e.top + std::log(e.total), terms.data() + e.from);
      }
      for (int s = 0; s < count; ++s) {
        const sequencecall& call = calls[batch[s].sequence];
        batch[s].posterior = call.posterior;
        batch[s].bestposterior = call.bestposterior;
        batch[s].bestterm = batch[s].n;
      }
      // Each posterior added, and the first largest (above the start) kept.
      alongside(batch, count, [&](batchentry& e, std::size_t j) {
        const double z = terms[e.from + j];
        e.posterior += z;
        if (z > e.bestposterior) {
          e.bestposterior = z;
          e.bestterm = j;
        }
      });
      constexpr std::size_t block = 4096;
      for (int s = 0; s < count; ++s) {
        const batchentry& e = batch[s];
        sequencecall& call = calls[e.sequence];
        call.posterior = e.posterior;
        if (e.bestterm < e.n) {
          call.bestposterior = e.bestposterior;
          call.best = starts[e.startfrom + e.bestterm / strands];
          call.reverse = bothstrands && e.bestterm % 2 == 1;
        }
        if (sums == nullptr) continue;
        const codedsequence& q = sequences[e.sequence];
        const std::size_t windows = e.n / static_cast<std::size_t>(strands);
        for (std::size_t i0 = 0; i0 < windows; i0 += block)
          kernels.lettersums(q.codes.data(), static_cast<int>(q.codes.size()), W, starts.data() + e.startfrom + i0,
                             std::min(block, windows - i0), terms.data() + e.from + strands * i0, bothstrands,
                             sums->data(), space);
      }
      terms.clear();
      starts.clear();
      count = 0;
    };
    for (std::size_t i = c * chunk; i < std::min(sequences.size(), (c + 1) * chunk); ++i) {
      const codedsequence& s = sequences[i];
      const int L = static_cast<int>(s.codes.size());
      batchentry& e = batch[count];
      e.sequence = i;
      e.from = terms.size();
      e.startfrom = starts.size();
      int blocked = -1;  // the last other letter seen
      // With letters only every window is kept, so their number, and the
      // prior each term gets, is known before their log odds: the prior is
      // added, and the largest term found, as they are stored.
      const std::size_t known = s.lettersonly && L >= W ? static_cast<std::size_t>(strands) * (L - W + 1) : 0;
      const double knownprior = known > 0 ? std::log(model.gamma / static_cast<double>(known)) : 0.0;
      double top = none;
      // The log odds a block of window starts at a time, which bounds the
      // kernels' working space on long sequences.
      constexpr int block = 4096;
      if (L >= W) logprefix(s, prefix);
      for (int p0 = 0; p0 + W <= L; p0 += block) {
        const int n = std::min(block, L - W + 1 - p0);
        forward.resize(static_cast<std::size_t>(n));
        reverse.resize(forward.size());
        kernels.logodds(s.codes.data() + p0, prefix.data() + p0, n + W - 1, W, logtheta.data(), bothstrands,
                        forward.data(), reverse.data(), space);
        if (s.lettersonly) {  // every window kept
          const std::size_t at = terms.size(), from = starts.size();
          terms.resize(at + static_cast<std::size_t>(strands) * n);
          starts.resize(from + static_cast<std::size_t>(n));
          double* to = terms.data() + at;
          int* start = starts.data() + from;
          const double* f = forward.data();
          const double* r = reverse.data();
          for (int k = 0; k < n; ++k) start[k] = p0 + k;
          top = kernels.priorterms(f, r, n, bothstrands, knownprior, top, to);
          continue;
        }
        for (int p = p0; p < p0 + n; ++p) {
          if (p == 0)
            for (int j = 0; j < W - 1; ++j)
              if (s.codes[j] == mokaru::otherbase) blocked = j;
          if (s.codes[p + W - 1] == mokaru::otherbase) blocked = p + W - 1;
          if (blocked >= p) continue;
          starts.push_back(p);
          terms.push_back(forward[p - p0]);
          if (bothstrands) terms.push_back(reverse[p - p0]);
        }
      }
      e.n = terms.size() - e.from;
      if (e.n == 0) continue;  // no window: the call stays empty
      // P(window holds the site) = gamma / windows x odds, against 1 - gamma for none.
      e.none = none;
      e.top = s.lettersonly ? top
                            : addprior(terms.data() + e.from, e.n, std::log(model.gamma / static_cast<double>(e.n)), none);
      if (++count == batchsequences || terms.size() >= batchterms) finish();
    }
    if (count > 0) finish();
  });
  if (counts != nullptr) {
    counts->assign(W, {0.0, 0.0, 0.0, 0.0});
    for (const auto& part : partial)
      for (int j = 0; j < W; ++j)
        for (int b = 0; b < 4; ++b) (*counts)[j][b] += part[j][b];
  }
  return calls;
}

zoopsmodel refine(const std::vector<std::array<int, 4>>& seed, const std::vector<codedsequence>& sequences,
                  const markovchain& chain, bool bothstrands, double gamma, const emsettings& s) {
  zoopsmodel model;
  model.gamma = gamma;
  for (int k = 0; k < s.flank; ++k) model.theta.push_back(chain.letters);
  for (std::size_t j = 0; j < seed.size(); ++j) {
    const auto& row = seed[j];
    const double total = row[0] + row[1] + row[2] + row[3];
    std::array<double, 4> column;
    for (int b = 0; b < 4; ++b)
      column[b] = (row[b] + s.seedpseudocount * chain.letters[b]) / (total + s.seedpseudocount);
    const bool free = static_cast<int>(j) >= s.uniformfrom && static_cast<int>(j) < s.uniformfrom + s.uniformcount;
    if (free) column = {0.25, 0.25, 0.25, 0.25};
    model.theta.push_back(column);
  }
  for (int k = 0; k < s.flank; ++k) model.theta.push_back(chain.letters);
  if (s.uniformcount > 0) {
    model.uniform.assign(model.theta.size(), 0);
    for (int j = 0; j < s.uniformcount; ++j) model.uniform[s.flank + s.uniformfrom + j] = 1;
  }
  iterate(model, s.leastiterations, s.iterations, sequences, chain, bothstrands, s);
  // Flanking columns that carry little are trimmed, down to the least width.
  std::size_t from = 0, to = model.theta.size();
  while (to - from > static_cast<std::size_t>(s.leastwidth)) {
    const double left = information(model.theta[from], chain.letters);
    const double right = information(model.theta[to - 1], chain.letters);
    if (left >= s.trimbits && right >= s.trimbits) break;
    if (left <= right) ++from;
    else --to;
  }
  model.theta = std::vector<std::array<double, 4>>(model.theta.begin() + static_cast<std::ptrdiff_t>(from),
                                                   model.theta.begin() + static_cast<std::ptrdiff_t>(to));
  if (!model.uniform.empty())
    model.uniform = std::vector<char>(model.uniform.begin() + static_cast<std::ptrdiff_t>(from),
                                      model.uniform.begin() + static_cast<std::ptrdiff_t>(to));
  iterate(model, s.polishing, s.polishing, sequences, chain, bothstrands, s);
  return model;
}

namespace {

// A column that says something: half a bit of information or more. The
// flanks a refinement widens by hold weak columns, whose correlation with
// anything is chance.
bool informative(const std::array<double, 4>& column) { return columnbits(column) >= 0.5; }

}  // namespace

overlap bestoverlap(const std::vector<std::array<double, 4>>& a, const std::vector<std::array<double, 4>>& b) {
  overlap best;
  const int m = static_cast<int>(a.size()), w = static_cast<int>(b.size());
  for (const bool reverse : {false, true}) {
    const profile other = reverse ? reversecomplement(b) : b;
    for (int offset = leastoverlap - w; offset <= m - leastoverlap; ++offset) {
      const int from = std::max(0, offset), to = std::min(m, offset + w);
      double sum = 0.0;
      int facing = 0;
      for (int i = from; i < to; ++i)
        if (informative(a[i]) && informative(other[i - offset])) {
          sum += columncorrelation(a[i], other[i - offset]);
          ++facing;
        }
      if (facing < leastoverlap) continue;
      const double mean = sum / facing;
      if (best.columns == 0 || mean > best.similarity || (mean == best.similarity && facing > best.columns))
        best = {offset, reverse, facing, mean};
    }
  }
  return best;
}

std::vector<std::array<int, 4>> unionseed(const std::vector<std::array<double, 4>>& a,
                                          const std::vector<std::array<double, 4>>& b, const overlap& o) {
  const profile other = o.reverse ? reversecomplement(b) : b;
  const int m = static_cast<int>(a.size()), w = static_cast<int>(other.size());
  const int first = std::min(0, o.offset), last = std::max(m, o.offset + w);
  std::vector<std::array<int, 4>> seed;
  for (int i = first; i < last; ++i) {
    std::array<double, 4> column{};
    int covering = 0;
    if (i >= 0 && i < m) {
      for (int x = 0; x < 4; ++x) column[x] += a[i][x];
      ++covering;
    }
    if (i - o.offset >= 0 && i - o.offset < w) {
      for (int x = 0; x < 4; ++x) column[x] += other[i - o.offset][x];
      ++covering;
    }
    std::array<int, 4> counts{};
    for (int x = 0; x < 4; ++x) counts[x] = static_cast<int>(std::lround(100.0 * column[x] / covering));
    seed.push_back(counts);
  }
  return seed;
}

std::string matrixconsensus(const std::vector<std::array<double, 4>>& theta) {
  // Two letters that together hold three quarters: their IUPAC code.
  static const char pairs[4][4] = {{'A', 'M', 'R', 'W'}, {'M', 'C', 'S', 'Y'}, {'R', 'S', 'G', 'K'},
                                   {'W', 'Y', 'K', 'T'}};
  std::string out;
  for (const auto& column : theta) {
    int first = 0;
    for (int b = 1; b < 4; ++b)
      if (column[b] > column[first]) first = b;
    int second = first == 0 ? 1 : 0;
    for (int b = 0; b < 4; ++b)
      if (b != first && column[b] > column[second]) second = b;
    if (column[first] >= 0.5) out += "ACGT"[first];
    else if (column[first] + column[second] >= 0.75) out += pairs[first][second];
    else out += 'N';
  }
  return out;
}

}  // namespace motifexport
