#include "motifscan.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <limits>
#include <string>

#include "alphabet.h"
#include "scankernels.h"
#include "threads.h"

namespace scanner {

namespace {

// Letter codes as bytes: A, C, G, T 0 to 3, any other character `otherletter`.
constexpr std::uint8_t otherletter = mokaru::otherbase;
std::uint8_t lettercode(char c) { return static_cast<std::uint8_t>(mokaru::basecode(c)); }

// A stretch of one sequence whose window starts a thread scans.
struct piece {
  int sequence;
  long long from, to;  // window starts
};

constexpr long long piecelength = piecewindows;
constexpr long long batchlength = 1 << 16;  // short sequences grouped up to this many letters
// A piece cut short of its text's end is then a batch of its own.
static_assert(piecelength > batchlength);
constexpr int headwidth = 5;

// The five consecutive columns that tell windows apart best (the largest
// spread of summed steps), their summed steps for every 5-letter code, and
// the best the other columns can add: a window whose block plus that best
// stays under the threshold cannot reach it.
struct headblock {
  std::vector<int> steps;
  std::vector<std::uint8_t> passes;  // 1 where a block's steps plus `rest` reach the threshold
  std::array<std::uint64_t, 16> passbits{};  // the same a bit a code
  std::vector<int> columnsteps;  // every column's four steps in a row, for the whole score
  int offset = 0;
  int rest = 0;
};

headblock headtable(const scanmatrix& m) {
  headblock h;
  if (m.width < headwidth) return h;
  int bestspread = -1, all = 0;
  for (int j = 0; j < m.width; ++j) all += *std::max_element(m.steps[j].begin(), m.steps[j].end());
  for (int at = 0; at + headwidth <= m.width; ++at) {
    int spread = 0;
    for (int j = at; j < at + headwidth; ++j)
      spread += *std::max_element(m.steps[j].begin(), m.steps[j].end()) -
                *std::min_element(m.steps[j].begin(), m.steps[j].end());
    if (spread > bestspread) {
      bestspread = spread;
      h.offset = at;
    }
  }
  for (const auto& column : m.steps) h.columnsteps.insert(h.columnsteps.end(), column.begin(), column.end());
  h.steps.assign(1u << (2 * headwidth), 0);
  int blockbest = 0;
  for (int j = h.offset; j < h.offset + headwidth; ++j)
    blockbest += *std::max_element(m.steps[j].begin(), m.steps[j].end());
  h.rest = all - blockbest;
  for (unsigned code = 0; code < h.steps.size(); ++code) {
    int score = 0;
    for (int j = 0; j < headwidth; ++j) score += m.steps[h.offset + j][(code >> (2 * (headwidth - 1 - j))) & 3u];
    h.steps[code] = score;
  }
  // Three bytes past the last code, for the kernels' reads of four.
  h.passes.assign(h.steps.size() + 3, 0);
  for (std::size_t code = 0; code < h.steps.size(); ++code) {
    h.passes[code] = h.steps[code] + h.rest >= m.threshold;
    h.passbits[code / 64] |= static_cast<std::uint64_t>(h.passes[code]) << (code % 64);
  }
  return h;
}

struct piecehits {
  std::vector<std::vector<scanhit>> bymotif;
  std::vector<long long> tests;
};

// The windows 0 ... windows - 1 of a batch's coded stretch for one matrix on one
// strand: the integer score is summed column by column and given up once
// even the best remaining columns could not reach the threshold. `other[q]`
// is the first position from q on that holds a letter other than a, c, g,
// t. With a head block (a matrix of 5 columns or more) a window is first
// bounded from its block's 5-letter code `five`: one the bound gives up
// cannot reach the threshold, so nothing changes but the time. The hits'
// starts are positions in the stretch, their sequences left for the caller.
void scanstretch(const scanmatrix& m, const std::vector<double>& pvalues, const std::vector<int>& bestafter,
                 const headblock& head,
                 const std::uint8_t* codes, const std::uint16_t* five, const std::vector<long long>& other,
                 long long windows, int motif, bool reverse, std::vector<scanhit>& hits, long long& tests) {
  const int w = m.width;
  // A window that reaches the threshold, with its integer score.
  auto record = [&](long long p, int sum) {
    const std::uint8_t* c = codes + p;
    double real = 0.0;
    for (int k = 0; k < w; ++k) real += m.logodds[k][c[k]];
    hits.push_back({motif, 0, p, reverse, sum, real, pvalues[sum], 1.0});
  };
  // Column by column, given up once even the best remaining columns could
  // not reach the threshold.
  auto score = [&](long long p) {
    const std::uint8_t* c = codes + p;
    int sum = 0;
    int j = 0;
    for (; j < w; ++j) {
      sum += m.steps[j][c[j]];
      if (sum + bestafter[j + 1] < m.threshold) break;
    }
    if (j == w) record(p, sum);
  };
  // The whole integer score at once, for the few windows the block's bound
  // lets through: since no column adds more than its best, the column by
  // column scan gives a window up exactly when its whole score stays under
  // the threshold, and without its branches the sum takes a few cycles.
  // (Integers: four partial sums add up to the same whatever their order.)
  const int* flat = head.columnsteps.data();
  const int threshold = m.threshold;
  auto wholescore = [&](long long p) {
    const std::uint8_t* c = codes + p;
    int s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    int j = 0;
    for (; j + 4 <= w; j += 4) {
      s0 += flat[4 * j + c[j]];
      s1 += flat[4 * j + 4 + c[j + 1]];
      s2 += flat[4 * j + 8 + c[j + 2]];
      s3 += flat[4 * j + 12 + c[j + 3]];
    }
    for (; j < w; ++j) s0 += flat[4 * j + c[j]];
    const int sum = (s0 + s1) + (s2 + s3);
    if (sum >= threshold) record(p, sum);
  };
  if (!head.steps.empty()) {
    // In stretches of windows, without branches: whether each window holds
    // letters only and passes its block's bound; then the ones that do,
    // in order.
    const scankernels::kernelset& kern = scankernels::current();
    constexpr long long stretch = 1024;
    std::uint64_t flags[stretch / 64];
    for (long long at = 0; at < windows; at += stretch) {
      const long long n = std::min(stretch, windows - at);
      tests += kern.flagwindows(other.data(), five + head.offset, head.passes.data(), head.passbits.data(), at, n, w,
                                flags);
      for (long long word = 0; word < (n + 63) / 64; ++word)
        for (std::uint64_t bits = flags[word]; bits != 0; bits &= bits - 1)
          wholescore(at + 64 * word + std::countr_zero(bits));
    }
    return;
  }
  for (long long p = 0; p < windows; ++p) {
    const long long blocked = other[p];
    if (blocked < p + w) {
      p = blocked;  // no window starts before the letter is passed
      continue;
    }
    ++tests;
    score(p);
  }
}

}  // namespace

scanmatrix makematrix(const std::string& id, const std::string& name, const std::vector<std::array<double, 4>>& rows,
                      const std::array<double, 4>& background, const scansettings& settings) {
  scanmatrix m;
  m.id = id;
  m.name = name;
  m.width = static_cast<int>(rows.size());
  int most = 0;
  for (const auto& row : rows) {
    const double total = row[0] + row[1] + row[2] + row[3];
    std::array<double, 4> odds;
    for (int b = 0; b < 4; ++b) {
      const double p = total > 0 ? row[b] / total : 0.25;
      const double smoothed = (p + settings.pseudocount * background[b]) / (1.0 + settings.pseudocount);
      odds[b] = std::log2(smoothed / background[b]);
    }
    const double least = *std::min_element(odds.begin(), odds.end());
    std::array<int, 4> steps;
    for (int b = 0; b < 4; ++b) steps[b] = static_cast<int>(std::lround((odds[b] - least) * stepsperbit));
    most += *std::max_element(steps.begin(), steps.end());
    m.logodds.push_back(odds);
    m.steps.push_back(steps);
  }
  // The distribution of the integer score over windows of background
  // letters, column by column.
  std::vector<double> distribution(static_cast<std::size_t>(most) + 1, 0.0), next;
  distribution[0] = 1.0;
  int reach = 0;
  for (const auto& steps : m.steps) {
    const int top = *std::max_element(steps.begin(), steps.end());
    next.assign(distribution.size(), 0.0);
    for (int t = 0; t <= reach; ++t) {
      if (distribution[t] == 0.0) continue;
      for (int b = 0; b < 4; ++b) next[t + steps[b]] += distribution[t] * background[b];
    }
    distribution.swap(next);
    reach += top;
  }
  m.pvalues.assign(static_cast<std::size_t>(most) + 2, 0.0);
  for (int t = most; t >= 0; --t) m.pvalues[t] = m.pvalues[t + 1] + distribution[t];
  m.threshold = most + 1;
  while (m.threshold > 0 && m.pvalues[m.threshold - 1] <= settings.pthreshold) --m.threshold;
  return m;
}

scanmatrix reversematrix(const scanmatrix& m) {
  scanmatrix r = m;
  for (int j = 0; j < m.width; ++j)
    for (int b = 0; b < 4; ++b) {
      r.logodds[j][b] = m.logodds[m.width - 1 - j][3 - b];
      r.steps[j][b] = m.steps[m.width - 1 - j][3 - b];
    }
  return r;
}

std::vector<std::size_t> hitsbymotif(const scanresult& r, std::size_t motifs) {
  std::vector<std::size_t> from(motifs + 1, r.hits.size());
  for (std::size_t h = r.hits.size(); h-- > 0;) from[r.hits[h].motif] = h;
  for (std::size_t k = motifs; k-- > 0;) from[k] = std::min(from[k], from[k + 1]);
  return from;
}

int sequencesholding(const scanresult& r, const std::vector<std::size_t>& from, std::size_t k) {
  // A motif's hits come by sequence: each sequence's first is counted.
  int holding = 0;
  for (std::size_t h = from[k]; h < from[k + 1]; ++h) holding += h == from[k] || r.hits[h].sequence != r.hits[h - 1].sequence;
  return holding;
}

std::array<double, 4> strandletters(const std::array<double, 4>& letters) {
  const double at = (letters[0] + letters[3]) / 2, cg = (letters[1] + letters[2]) / 2;
  return {at, cg, cg, at};
}

std::array<double, 4> letterfrequencies(const std::vector<std::string_view>& texts, bool bothstrands) {
  std::array<double, 4> count{};
  for (std::string_view t : texts)
    for (char c : t) {
      const std::uint8_t b = lettercode(c);
      if (b == otherletter) continue;
      count[b] += 1;
      if (bothstrands) count[3 - b] += 1;
    }
  const double total = count[0] + count[1] + count[2] + count[3];
  for (double& v : count) v = total > 0 ? v / total : 0.25;
  return count;
}

namespace {

// What every matrix's scan needs beside the matrix: its reverse complement,
// the best the columns from j on can add, and both strands' head blocks.
struct prepared {
  std::vector<scanmatrix> reverse;
  std::vector<std::vector<int>> bestafter, reversebestafter;
  std::vector<headblock> heads, reverseheads;
  int widest = 0;
};

prepared prepare(const std::vector<scanmatrix>& matrices) {
  prepared p;
  p.bestafter.resize(matrices.size());
  p.reversebestafter.resize(matrices.size());
  p.heads.resize(matrices.size());
  p.reverseheads.resize(matrices.size());
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    p.reverse.push_back(reversematrix(matrices[k]));
    p.reverse.back().pvalues.clear();  // the hits take the forward matrix's, which are the same
    p.heads[k] = headtable(matrices[k]);
    p.reverseheads[k] = headtable(p.reverse[k]);
    for (int side = 0; side < 2; ++side) {
      const scanmatrix& m = side == 0 ? matrices[k] : p.reverse[k];
      std::vector<int>& best = side == 0 ? p.bestafter[k] : p.reversebestafter[k];
      best.assign(static_cast<std::size_t>(m.width) + 1, 0);
      for (int j = m.width - 1; j >= 0; --j)
        best[j] = best[j + 1] + *std::max_element(m.steps[j].begin(), m.steps[j].end());
    }
    p.widest = std::max(p.widest, matrices[k].width);
  }
  return p;
}

// Work items: a stretch of a long sequence, or a run of short ones of a
// batch's length; within one the matrices come outermost, so that each
// matrix's tables stay in the cache over many windows.
std::vector<std::vector<piece>> makebatches(const std::vector<std::string_view>& texts) {
  std::vector<std::vector<piece>> batches(1);
  long long filled = 0;
  for (int i = 0; i < static_cast<int>(texts.size()); ++i) {
    const long long starts = static_cast<long long>(texts[i].size());
    for (long long from = 0; from < starts; from += piecelength) {
      const long long to = std::min(starts, from + piecelength);
      if (filled > 0 && filled + (to - from) > batchlength) {
        batches.emplace_back();
        filled = 0;
      }
      batches.back().push_back({i, from, to});
      filled += to - from;
    }
  }
  return batches;
}

// Every matrix over one batch, its hits by motif in the result's order.
void scanbatch(const std::vector<scanmatrix>& matrices, const prepared& prep, const std::vector<std::string_view>& texts,
               const scansettings& settings, const std::vector<piece>& these, piecehits& out) {
  out.bymotif.assign(matrices.size(), {});
  out.tests.assign(matrices.size(), 0);
  // The batch's pieces coded one after the other in one stretch, each
  // followed by an other letter, so that no window runs from one into the
  // next; with where the next other letter stands and every position's
  // 5-letter code (meaningful where five letters follow). Each matrix then
  // scans the whole stretch at once: short sequences cost no more a
  // window than long ones. A piece that ends before its text does is
  // longer than a batch, so it is a batch's only piece, and the stretch's
  // windows end at its last start.
  if (these.empty()) return;  // texts of no letter at all
  const int widest = prep.widest;
  std::vector<long long> begins(these.size());  // where each piece's codes begin
  std::vector<std::uint8_t> codes;
  for (std::size_t q = 0; q < these.size(); ++q) {
    const piece& pc = these[q];
    const std::string_view t = texts[pc.sequence];
    const long long end = std::min(static_cast<long long>(t.size()), pc.to + widest - 1);
    begins[q] = static_cast<long long>(codes.size());
    for (long long p = pc.from; p < end; ++p) codes.push_back(lettercode(t[p]));
    codes.push_back(otherletter);
  }
  std::vector<long long> other(codes.size());
  long long next = static_cast<long long>(codes.size()) - 1;  // the last code stands past the texts
  for (long long x = next; x >= 0; --x) {
    if (codes[x] == otherletter) next = x;
    other[x] = next;
  }
  // The kernels read a window's head code at its start plus the head's
  // offset, which for the last windows of a short last text lies past the
  // codes: the codes there are zeros, flagged out by `other`.
  std::vector<std::uint16_t> five(codes.size() + static_cast<std::size_t>(widest) + 64, 0);
  unsigned rolling = 0;
  for (std::size_t x = codes.size(); x-- > 0;) {
    rolling = (rolling >> 2) | (static_cast<unsigned>(codes[x] & 3u) << (2 * (headwidth - 1)));
    five[x] = static_cast<std::uint16_t>(rolling);
  }
  std::vector<scanhit> forward, backward, merged;
  for (std::size_t mk = 0; mk < matrices.size(); ++mk) {
    const int w = matrices[mk].width;
    if (w == 0) continue;
    const piece& lastpiece = these.back();
    const long long last = std::min(lastpiece.to, static_cast<long long>(texts[lastpiece.sequence].size()) - w + 1);
    const long long windows = begins.back() + std::max(0LL, last - lastpiece.from);
    if (windows <= 0) continue;
    forward.clear();
    backward.clear();
    merged.clear();
    scanstretch(matrices[mk], matrices[mk].pvalues, prep.bestafter[mk], prep.heads[mk], codes.data(), five.data(),
                other, windows, static_cast<int>(mk), false, forward, out.tests[mk]);
    if (settings.bothstrands)
      scanstretch(prep.reverse[mk], matrices[mk].pvalues, prep.reversebestafter[mk], prep.reverseheads[mk],
                  codes.data(), five.data(), other, windows, static_cast<int>(mk), true, backward, out.tests[mk]);
    // By position, the forward strand first; then each hit's sequence
    // and start from the piece it lies in.
    std::merge(forward.begin(), forward.end(), backward.begin(), backward.end(), std::back_inserter(merged),
               [](const scanhit& a, const scanhit& b) { return a.start < b.start; });
    std::size_t q = 0;
    for (scanhit& h : merged) {
      while (q + 1 < these.size() && begins[q + 1] <= h.start) ++q;
      h.sequence = these[q].sequence;
      h.start = these[q].from + (h.start - begins[q]);
    }
    out.bymotif[mk].insert(out.bymotif[mk].end(), merged.begin(), merged.end());
  }
}

// Benjamini-Hochberg over a motif's windows from how many hits have each
// integer score: q of the i-th smallest p-value is the least p(j) x tests / j
// over j >= i, the windows not reported all having larger p-values. Hits of
// equal p-value share the q of the last of them, so the q-value of a hit is
// a function of its score, the same as a sort of all the hits gives.
std::vector<double> qbyscore(const scanmatrix& m, const std::vector<long long>& count, long long tests) {
  std::vector<double> q(count.size(), 1.0);
  // The scores that have hits, smallest p-value first, in groups of equal p.
  std::vector<std::pair<int, int>> groups;  // [first, last] scores, the first the highest
  std::vector<long long> through;           // hits up to the group's end
  long long cumulative = 0;
  for (int t = static_cast<int>(count.size()) - 1; t >= 0; --t) {
    if (count[t] == 0) continue;
    cumulative += count[t];
    if (!groups.empty() && m.pvalues[groups.back().first] == m.pvalues[t]) {
      groups.back().second = t;
      through.back() = cumulative;
    } else {
      groups.push_back({t, t});
      through.push_back(cumulative);
    }
  }
  double least = 1.0;
  for (std::size_t g = groups.size(); g-- > 0;) {
    least = std::min(least, m.pvalues[groups[g].first] * static_cast<double>(tests) / static_cast<double>(through[g]));
    for (int t = groups[g].second; t <= groups[g].first; ++t) q[t] = least;
  }
  return q;
}

// Hits waiting for their motif's turn: in memory, or in an unlinked
// temporary file once too many are held. The file is this object's.
class hitstore {
 public:
  ~hitstore() {
    if (fd_ >= 0) close(fd_);
  }
  struct part {
    std::vector<scanhit> hits;  // while in memory
    long long offset = -1;      // in the file, once there
    std::size_t count = 0;
  };
  // Moves every part held in memory to the file; false when it cannot be written.
  bool spill(std::vector<std::vector<part>>& parts) {
    if (fd_ < 0 && !openfile()) return false;
    for (auto& motif : parts)
      for (part& p : motif) {
        if (p.offset >= 0 || p.hits.empty()) continue;
        if (!writeall(p.hits.data(), p.hits.size() * sizeof(scanhit))) return false;
        p.offset = end_;
        end_ += static_cast<long long>(p.hits.size() * sizeof(scanhit));
        std::vector<scanhit>().swap(p.hits);
      }
    return true;
  }
  // A filed part's hits back in memory.
  bool load(const part& p, std::vector<scanhit>& hits) {
    hits.resize(p.count);
    char* to = reinterpret_cast<char*>(hits.data());
    std::size_t left = p.count * sizeof(scanhit);
    long long at = p.offset;
    while (left > 0) {
      const ssize_t n = pread(fd_, to, left, at);
      if (n <= 0) {
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = EIO;
        return false;
      }
      to += n;
      left -= static_cast<std::size_t>(n);
      at += n;
    }
    return true;
  }

 private:
  bool openfile() {
    const char* dir = std::getenv("TMPDIR");
    std::string name = std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/mokaru-scan-XXXXXX";
    fd_ = mkstemp(name.data());
    if (fd_ < 0) return false;
    unlink(name.c_str());
    return true;
  }
  bool writeall(const void* data, std::size_t size) {
    const char* from = static_cast<const char*>(data);
    long long at = end_;
    while (size > 0) {
      const ssize_t n = pwrite(fd_, from, size, at);
      if (n < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      from += n;
      size -= static_cast<std::size_t>(n);
      at += n;
    }
    return true;
  }
  int fd_ = -1;
  long long end_ = 0;
};

}  // namespace

bool scanstream(const std::vector<scanmatrix>& matrices, const std::vector<std::string_view>& texts,
                const scansettings& settings, int threads, const std::function<bool(const scanhit&)>& take,
                std::vector<long long>& tests, std::size_t held) {
  const prepared prep = prepare(matrices);
  const std::vector<std::vector<piece>> batches = makebatches(texts);
  const std::size_t M = matrices.size();
  tests.assign(M, 0);
  std::vector<std::vector<long long>> count(M);
  for (std::size_t k = 0; k < M; ++k) count[k].assign(matrices[k].pvalues.size(), 0);
  // The batches a window at a time: all at once when every hit may stay in
  // memory, else as many letters as make about `held` hits at the matrices'
  // thresholds (a window of letters scores p(threshold) hits or fewer on
  // average), and at least one batch a thread.
  double rate = 0.0;
  for (const scanmatrix& m : matrices) rate += expectedhits(m, settings, 1.0);
  const double windowletters = rate > 0.0 ? static_cast<double>(held) / rate : 1e18;
  hitstore store;
  std::vector<std::vector<hitstore::part>> parts(M);
  std::size_t inmemory = 0;
  for (std::size_t first = 0, n = 0; first < batches.size(); first += n) {
    double letters = 0.0;
    n = 0;
    while (first + n < batches.size() &&
           (held == std::numeric_limits<std::size_t>::max() || n < static_cast<std::size_t>(std::max(1, threads)) ||
            letters < windowletters)) {
      for (const piece& pc : batches[first + n]) letters += static_cast<double>(pc.to - pc.from);
      ++n;
    }
    std::vector<piecehits> found(n);
    mokaru::parallelfor(static_cast<int>(n), threads, [&](int b) {
      scanbatch(matrices, prep, texts, settings, batches[first + static_cast<std::size_t>(b)], found[b]);
    });
    for (std::size_t k = 0; k < M; ++k) {
      hitstore::part p;
      for (piecehits& f : found) {
        tests[k] += f.tests[k];
        p.hits.insert(p.hits.end(), f.bymotif[k].begin(), f.bymotif[k].end());
        std::vector<scanhit>().swap(f.bymotif[k]);
      }
      for (const scanhit& h : p.hits) ++count[k][h.steps];
      p.count = p.hits.size();
      inmemory += p.count;
      if (p.count > 0) parts[k].push_back(std::move(p));
    }
    if (inmemory > held) {
      if (!store.spill(parts)) return false;
      inmemory = 0;
    }
  }
  std::vector<scanhit> loaded;
  for (std::size_t k = 0; k < M; ++k) {
    const std::vector<double> q = qbyscore(matrices[k], count[k], tests[k]);
    for (hitstore::part& p : parts[k]) {
      if (p.offset >= 0 && !store.load(p, loaded)) return false;
      std::vector<scanhit>& hits = p.offset >= 0 ? loaded : p.hits;
      for (scanhit& h : hits) {
        h.qvalue = q[h.steps];
        if (!take(h)) return false;
      }
      std::vector<scanhit>().swap(p.hits);
    }
  }
  return true;
}

double expectedhits(const scanmatrix& m, const scansettings& settings, double windows) {
  return (settings.bothstrands ? 2.0 : 1.0) * windows * m.pvalues[m.threshold];
}

std::size_t tablebytes(const scanmatrix& m) {
  // The p-values and steps of the matrix and its reverse, and their head blocks.
  return 2 * (m.pvalues.size() * sizeof(double) + static_cast<std::size_t>(m.width) * 64 + 6 * 1024);
}

scanresult scansequences(const std::vector<scanmatrix>& matrices, const std::vector<std::string_view>& texts,
                         const scansettings& settings, int threads) {
  scanresult result;
  scanstream(
      matrices, texts, settings, threads,
      [&](const scanhit& h) {
        result.hits.push_back(h);
        return true;
      },
      result.tests, std::numeric_limits<std::size_t>::max());
  return result;
}

}  // namespace scanner
