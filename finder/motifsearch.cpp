#include "motifsearch.h"

#include <algorithm>
#include <atomic>
#include <tuple>
#include <cstdlib>
#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <cstring>

#include "alphabet.h"
#include "expectedfreq.h"
#include "kernels.h"
#include "largetables.h"
#include "primitives.h"
#include "progress.h"
#include "scorebound.h"
#include "scoring.h"
#include "threads.h"

namespace finder {

namespace {

// Every code difference of weight 1 ... e over W letters: at each chosen
// position the XOR 1, 2 or 3 turns a letter into each of the other three.
void addneighbours(std::vector<std::uint32_t>& out, int W, int e, int from, std::uint32_t x) {
  if (e == 0) return;
  for (int p = from; p < W; ++p)
    for (std::uint32_t d = 1; d <= 3; ++d) {
      const std::uint32_t y = x | (d << (2 * (W - 1 - p)));
      out.push_back(y);
      addneighbours(out, W, e - 1, p + 1, y);
    }
}

// The windows of A, C, G, T by the code `keyof` gives them, as offsets into
// (sequence << 32) | position entries in scan order.
template <class Key>
void indexby(const searchstate& st, int bits, Key&& keyof, std::vector<std::uint32_t>& start,
             std::vector<std::uint64_t>& entries) {
  start.assign((std::size_t{1} << bits) + 1, 0);
  for (const packedwindows& w : st.windows)
    for (std::size_t r = 0; r < w.code.size(); ++r)
      if (w.bad[r] == 0) ++start[keyof(w.code[r]) + 1];
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  entries.resize(start.back());
  std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
  for (std::size_t i = 0; i < st.windows.size(); ++i) {
    const packedwindows& w = st.windows[i];
    for (std::size_t r = 0; r < w.code.size(); ++r)
      if (w.bad[r] == 0) entries[fill[keyof(w.code[r])]++] = (static_cast<std::uint64_t>(i) << 32) | r;
  }
}

std::size_t windowcount(const searchstate& st) {
  std::size_t total = 0;
  for (const packedwindows& w : st.windows) total += w.code.size();
  return total;
}

// The seed index, one side after the other so that only one side's entries
// exist at a time, each entry one word in contiguous memory; then the runs
// of sequences and where each bucket's entries of each run start.
void buildseeds(searchstate& st, double firstrun) {
  const int W = st.settings.winlen;
  st.useseeds = true;
  st.half = W / 2;
  const int h = st.half;
  const int e = st.settings.MAXERR;
  st.leftradius = (e + 1) / 2 - 1;
  st.leftneighbours.clear();
  if (st.leftradius >= 0) {
    st.leftneighbours = {0};
    addneighbours(st.leftneighbours, h, st.leftradius, 0, 0);
  }
  st.rightneighbours = {0};
  addneighbours(st.rightneighbours, h, e / 2, 0, 0);
  const std::uint32_t rightmask = (1u << (2 * h)) - 1;
  // Both strands' copies where they halve many pieces: more than 64
  // buckets a strand (W 12 e 4: 173); with fewer, the index's doubled size
  // costs more than the pieces it saves (W 10 e 3: 32, about a fifth slower).
  st.copies = st.settings.reversed != 0 && st.leftneighbours.size() + st.rightneighbours.size() > 64;
  const bool copies = st.copies;
  // Eight more entries at the end, for the kernels' reads. Sequences fit
  // above the copy flag and the half's spread letters: at most 5,000 of
  // them, 2^13 at W 12. Each bucket's entries in sequence order.
  static_assert(maxsequences <= 1 << 13, "the sequences of the seed index's entries");
  auto side = [&](auto&& keyof, auto&& otherhalf, std::vector<std::uint32_t>& start,
                  std::vector<std::uint32_t>& out) {
    start.assign((std::size_t{1} << (2 * h)) + 1, 0);
    auto each = [&](auto&& visit) {
      for (std::size_t i = 0; i < st.windows.size(); ++i) {
        const packedwindows& w = st.windows[i];
        const std::uint32_t sequence = static_cast<std::uint32_t>(i);
        for (std::size_t r = 0; r < w.code.size(); ++r) {
          if (w.bad[r] != 0) continue;
          visit(w.code[r], sequence, false);
          if (copies) visit(mokaru::reversecode(w.code[r], W), sequence, true);
        }
      }
    };
    each([&](std::uint32_t code, std::uint32_t, bool) { ++start[keyof(code) + 1]; });
    for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
    mokaru::assignlarge(out, static_cast<std::size_t>(start.back()) + 8, 0u);
    std::vector<std::uint32_t> fill(start.begin(), start.end() - 1);
    each([&](std::uint32_t code, std::uint32_t sequence, bool copy) {
      out[fill[keyof(code)]++] = kernels::seedentry(sequence, copy, otherhalf(code), static_cast<std::uint32_t>(h));
    });
  };
  auto lefthalf = [&](std::uint32_t code) { return code >> (2 * h); };
  auto righthalf = [&](std::uint32_t code) { return code & rightmask; };
  side(lefthalf, righthalf, st.leftstart, st.leftentries);
  side(righthalf, lefthalf, st.rightstart, st.rightentries);
  // Runs growing twofold, the first of a 32nd of the windows or enough for
  // `firstrun` entries a bucket (by default 48: a bucket's piece of a run
  // costs about as much as scanning that many entries); once the windows so
  // far fill 300 entries a piece, a piece costs little more than its
  // entries and the runs grow by the square root of 2, so that a count
  // stopped by its bound stops nearer where it could (W 10 on 5,000
  // sequences about a tenth faster). The first run's entries are those of
  // one strand: with the copies, whose pieces hold twice as many, runs that
  // started at half the size were slower (W 12 e 4 on 5,000 sequences, 46.6
  // s against 43.8 s); their pieces' 300 entries count both copies (W 12 e
  // 4 on 5,000 sequences about 5 % faster than with one strand's).
  const int totseq = st.store.totseq;
  const std::size_t all = windowcount(st);
  const double perbucket = static_cast<double>(all) / static_cast<double>(std::size_t{1} << (2 * h));
  const double perpiece = copies ? 2 * perbucket : perbucket;
  std::vector<double> ends;  // fraction of the windows before each run's end
  for (double f = std::max(1.0 / 32, firstrun / std::max(1.0, perbucket)); f < 1.0;
       f *= f * perpiece >= 300 ? std::sqrt(2.0) : 2.0)
    ends.push_back(f);
  ends.push_back(1.0);
  st.runs = static_cast<int>(ends.size());
  st.runfirst.assign(st.runs + 1, totseq);
  st.runfirst[0] = 0;
  std::size_t sofar = 0;
  int j = 1;
  for (int t = 0; t < totseq && j < st.runs; ++t) {
    while (j < st.runs && static_cast<double>(sofar) >= ends[j - 1] * static_cast<double>(all)) st.runfirst[j++] = t;
    sofar += st.windows[t].code.size();
  }
  auto offsets = [&](const std::vector<std::uint32_t>& start, const std::vector<std::uint32_t>& entries,
                     std::vector<std::uint32_t>& out) {
    const std::size_t buckets = start.size() - 1;
    out.resize(buckets * (st.runs + 1));
    for (std::size_t c = 0; c < buckets; ++c)
      for (int r = 0; r <= st.runs; ++r)
        out[c * (st.runs + 1) + r] = static_cast<std::uint32_t>(
            std::lower_bound(entries.begin() + start[c], entries.begin() + start[c + 1],
                             static_cast<std::uint32_t>(st.runfirst[r]),
                             [&](std::uint32_t entry, std::uint32_t sequence) {
                               return kernels::entrysequence(entry, static_cast<std::uint32_t>(h)) < sequence;
                             }) -
            entries.begin());
  };
  offsets(st.leftstart, st.leftentries, st.leftruns);
  offsets(st.rightstart, st.rightentries, st.rightruns);
}

// The windows holding 1 ... MAXERR characters other than A, C, G, T, which no
// index holds, in scan order.
void collectodd(searchstate& st) {
  for (std::size_t i = 0; i < st.windows.size(); ++i) {
    const packedwindows& w = st.windows[i];
    for (std::size_t r = 0; r < w.code.size(); ++r)
      if (w.bad[r] != 0 && static_cast<int>(mokaru::countletterbits(w.bad[r])) <= st.settings.MAXERR)
        st.oddwindows.push_back((static_cast<std::uint64_t>(i) << 32) | r);
  }
  st.oddruns.clear();
  if (st.runs == 0) return;
  for (int r = 0; r <= st.runs; ++r)
    st.oddruns.push_back(static_cast<std::uint32_t>(
        std::lower_bound(st.oddwindows.begin(), st.oddwindows.end(),
                         static_cast<std::uint64_t>(st.runfirst[r]) << 32) -
        st.oddwindows.begin()));
}

// Inputs with fewer windows are scanned: the buckets would cost more.
constexpr std::size_t seedwindows = 20000;

// The full index, when asked for or (`cheapest`) when its lookups cost less
// than a scan of every window.
void buildfullindex(searchstate& st, indexchoice choice) {
  const int W = st.settings.winlen;
  const int e = st.settings.MAXERR;
  const std::size_t strands = st.settings.reversed ? 2 : 1;
  std::vector<std::uint32_t> neighbours{0};
  addneighbours(neighbours, W, e, 0, 0);
  const std::size_t lookups = neighbours.size() * strands;
  // A lookup costs about as much as comparing 16 windows in the scan (make
  // bench).
  if (choice == indexchoice::cheapest && lookups * 16 >= windowcount(st)) return;
  st.useindex = true;
  st.neighbours = std::move(neighbours);
  indexby(st, 2 * W, [](std::uint32_t code) { return code; }, st.indexstart, st.indexentries);
}

void buildindexes(searchstate& st, indexchoice choice, double firstrun) {
  const int W = st.settings.winlen;
  const int e = st.settings.MAXERR;
  if (choice == indexchoice::scan || e < 0) return;
  if (choice == indexchoice::seeds) {
    buildseeds(st, firstrun);
  } else if (choice == indexchoice::full) {
    if (W <= 10) buildfullindex(st, choice);
  } else {
    // Counted by class, windows in any order, the buckets of the seed index
    // are compared in wide vectors: far fewer windows at W 10 and 12 (one at
    // a time in the ordered count, the seed index was measured slower than
    // the scan at every size tried, so the ordered count never reads it).
    // The count by class then takes the seed index, and the full index
    // (W 10) is left to the ordered count, which builds it when it starts.
    if (W >= 10 && windowcount(st) >= seedwindows) buildseeds(st, firstrun);
    if (st.useseeds)
      st.fullindexlater = W <= 10;
    else if (W <= 10)
      buildfullindex(st, choice);
  }
  if (st.useindex || st.useseeds) collectodd(st);
}

}  // namespace

searchstate::searchstate(const runsettings& s, seqstore& st, const freqtables& t, indexchoice indexes,
                         double firstrun)
    : settings(s), store(st), tables(t), windows(st.totseq) {
  const int W = s.winlen;
  std::size_t longest = 0;
  for (int i = 0; i < st.totseq; ++i) {
    const std::string& seq = st.sequence[i];
    const int L = st.lens[i];
    if (L < W) continue;
    packedwindows& out = windows[i];
    out.code.resize(L - W + 1);
    out.bad.resize(L - W + 1);
    longest = std::max(longest, out.code.size());
    const std::uint32_t keep = (1u << (2 * W)) - 1;
    std::uint32_t code = 0, bad = 0;
    for (int j = 0; j < L; ++j) {
      const int letter = isvalid(seq[j]) ? mokaru::codeanycase(seq[j]) : -1;
      code = ((code << 2) | static_cast<std::uint32_t>(letter < 0 ? 0 : letter)) & keep;
      bad = ((bad << 2) | (letter < 0 ? 1u : 0u)) & keep;
      if (j >= W - 1) {
        out.code[j - W + 1] = code;
        out.bad[j - W + 1] = bad;
      }
    }
  }
  distance.resize(longest);
  buildindexes(*this, indexes, firstrun);
}

namespace {

using kernels::differing;

// True when each of the eight counts at `d` is above `limit` (0 ... 12): adding
// 127 - limit to a byte sets its high bit exactly when the byte exceeds limit.
inline bool allabove(const std::uint8_t* d, int limit) {
  std::uint64_t x;
  std::memcpy(&x, d, sizeof x);
  const std::uint64_t high = 0x8080808080808080ull;
  return ((x + 0x0101010101010101ull * static_cast<std::uint64_t>(127 - limit)) & high) == high;
}

}  // namespace

namespace {

// The count of one candidate in one sequence: windows are offered in
// position order with their mismatch number d; those within the current limit
// are occurrences.
struct sequencecount {
  int localerror;
  int best = 1000;
  int atbest = 0;
  bool seen = false;
  explicit sequencecount(int maxerr) : localerror(maxerr) {}
  void offer(int d, int r, bool onlybest, std::vector<char>& used, countresult& result) {
    if (d > localerror) return;
    if (d == 0) used[r] = 1;  // an exact occurrence never opens a candidate
    ++result.total;
    if (!seen) {
      seen = true;
      ++result.support;
      best = d;
      atbest = 1;
    } else if (d == best) {
      ++atbest;
    } else if (d < best) {
      best = d;
      atbest = 1;
      if (onlybest) localerror = d;
    }
  }
};

// The windows within MAXERR mismatches of the candidate or (with both
// strands) of its reverse complement, as sorted (sequence, position) keys.
void gatherhits(const searchstate& st, std::vector<std::uint64_t>& hits, std::uint32_t forward,
                std::uint32_t backward) {
  hits.clear();
  auto lookup = [&](std::uint32_t code) {
    for (std::uint32_t x : st.neighbours) {
      const std::uint32_t c = code ^ x;
      hits.insert(hits.end(), st.indexentries.begin() + st.indexstart[c],
                  st.indexentries.begin() + st.indexstart[c + 1]);
    }
  };
  lookup(forward);
  if (st.settings.reversed) lookup(backward);
  hits.insert(hits.end(), st.oddwindows.begin(), st.oddwindows.end());
  std::sort(hits.begin(), hits.end());
  if (st.settings.reversed) hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
}

// The count of one candidate given by its codes, into the caller's buffers:
// `distance` (room for the longest sequence's windows), `hits`, and the
// per-sequence results `besthere` and `inbestseq`. Exact occurrences are
// handed to `used(t)` as the flag vector of sequence t; `reached` is the
// first sequence left uncompared (totseq when every one was compared).
template <class Used>
countresult countcodes(const searchstate& st, std::uint32_t forward, std::uint32_t backward,
                       std::uint8_t* distance, std::vector<std::uint64_t>& hits, int* besthere,
                       int* inbestseq, Used&& used, int& reached) {
  const runsettings& s = st.settings;
  const seqstore& store = st.store;
  const int W = s.winlen;
  const std::uint32_t low = 0x55555555u & ((1u << (2 * W)) - 1);
  countresult result;
  for (int t = 0; t < store.totseq; ++t) {
    besthere[t] = -1;
    inbestseq[t] = -1;
  }
  if (st.useindex) gatherhits(st, hits, forward, backward);
  reached = store.totseq;
  const kernels::kernelset& kern = kernels::current();
  std::size_t next = 0;  // first hit of the current sequence
  for (int t = 0; t < store.totseq; ++t) {
    if (store.lens[t] < W) continue;
    // The candidate can no longer reach MINREP: this sequence and all later
    // ones are left uncompared.
    if (result.support + (store.totseq - t) < s.MINREP) {
      reached = t;
      break;
    }
    std::vector<char>& flags = used(t);
    const packedwindows& win = st.windows[t];
    sequencecount count(s.MAXERR);
    if (st.useindex) {
      while (next < hits.size() && (hits[next] >> 32) < static_cast<std::uint64_t>(t)) ++next;
      for (; next < hits.size() && (hits[next] >> 32) == static_cast<std::uint64_t>(t); ++next) {
        const int r = static_cast<int>(hits[next] & 0xFFFFFFFFu);
        std::uint32_t d = differing(win.code[r], win.bad[r], forward, low);
        if (s.reversed) d = std::min(d, differing(win.code[r], win.bad[r], backward, low));
        count.offer(static_cast<int>(d), r, s.onlybestflag, flags, result);
      }
    } else {
      const int n = static_cast<int>(win.code.size());
      kern.mismatchcounts(win.code.data(), win.bad.data(), win.code.size(), forward, backward,
                          s.reversed, low, distance);
      for (int r = 0; r < n; ++r) {
        // Most windows are far from the candidate: skip eight at a time while
        // every one of them is above the limit.
        while ((r & 7) == 0 && r + 8 <= n && allabove(distance + r, count.localerror)) r += 8;
        if (r >= n) break;
        count.offer(distance[r], r, s.onlybestflag, flags, result);
      }
    }
    if (count.seen) {
      besthere[t] = count.best;
      inbestseq[t] = count.atbest;
    }
  }
  return result;
}

}  // namespace

namespace {

// Whether no sequence has more windows than a tally's fields hold.
bool fitsin(const searchstate& st, std::size_t most) {
  for (const packedwindows& w : st.windows)
    if (w.code.size() > most) return false;
  return true;
}

tallyform formfor(const searchstate& st, tallyform asked) {
  if (asked == tallyform::counts && fitsin(st, counttally::most)) return tallyform::counts;
  if (asked != tallyform::wide && fitsin(st, narrowtally::most)) return tallyform::narrow;
  return tallyform::wide;
}

}  // namespace

classcounter::classcounter(const searchstate& st, tallyform asked)
    : form(formfor(st, asked)), written(static_cast<std::size_t>(st.store.totseq)) {
  if (form == tallyform::narrow)
    narrowstate.resize(written);
  else
    widestate.resize(written);
}

void classcounter::reset() {
  withtally(form, [&]<class Tally>(std::type_identity<Tally>) { std::fill_n(state<Tally>(), written, Tally::empty); });
  written = 0;
  std::fill(std::begin(found), std::end(found), 0u);
}

namespace {

// What the count by class gathers of each sequence's windows within MAXERR
// (classcounter's tallies); with `found`, the windows taken at each number.
template <class Tally>
struct classtally {
  typename Tally::word* state;
  std::size_t* written;  // classcounter's: raised to cover every sequence taken from
  std::uint32_t* found = nullptr;
  // The sequences before `upto` may be taken from.
  void reach(std::size_t upto) { *written = std::max(*written, upto); }
  void mark(std::size_t t, std::uint32_t d) { state[t] = Tally::taken(state[t], d); }
  void take(std::size_t t, std::uint32_t d) {
    mark(t, d);
    if (found) ++found[d];
  }
  // n taken windows as the bucket kernels give them (the entry's sequence
  // bits for halves of `halfletters` letters, twice the number below them).
  // The count-per-number form adds each window's unit (its number's field)
  // to its sequence's word, and the same units summed give the windows at
  // each number, a 12-bit field of at most 4,095 of them at a time; the
  // other forms count the numbers apart, in a loop that vectorises.
  void takeall(const std::uint32_t* picks, std::uint32_t n, std::uint32_t halfletters) {
    if constexpr (std::is_same_v<Tally, counttally>) {
      static constexpr std::uint64_t unit[16] = {1, 0, 1ull << 12, 0, 1ull << 24, 0, 1ull << 36, 0, 1ull << 48};
      for (std::uint32_t i0 = 0; i0 < n; i0 += 4095) {
        std::uint64_t sum = 0;
        for (std::uint32_t i = i0; i < std::min(n, i0 + 4095); ++i) {
          const std::uint64_t u = unit[picks[i] & 15u];
          state[kernels::entrysequence(picks[i], halfletters)] += u;
          sum += u;
        }
        if (found)
          for (std::uint32_t k = 0; k < 5; ++k) found[k] += static_cast<std::uint32_t>((sum >> (12 * k)) & 4095u);
      }
    } else {
      for (std::uint32_t i = 0; i < n; ++i) mark(kernels::entrysequence(picks[i], halfletters), (picks[i] & 15u) >> 1);
      if (!found) return;
      std::uint32_t at[5] = {0, 0, 0, 0, 0};
      for (std::uint32_t i = 0; i < n; ++i)
        for (std::uint32_t k = 0; k < 5; ++k) at[k] += (picks[i] & 15u) == 2 * k;
      for (std::uint32_t k = 0; k < 5; ++k) found[k] += at[k];
    }
  }
};

// The runs of sequences a count takes: runs first ... last - 1.
struct runrange {
  int first, last;
};

// The windows of the seed index's buckets near `mine`'s halves, in the
// sequences of `runs`; with `second` (the reverse complement's buckets) only
// those not within MAXERR of the candidate, which the candidate's buckets
// took. A window taken for the candidate counts with the lower of its two
// numbers. With the index's copies the candidate's buckets hold both
// strands' windows and the reverse complement's are not read.
template <class Tally>
void takeseedbuckets(const searchstate& st, std::uint32_t mine, std::uint32_t other, bool second,
                     std::uint32_t low, runrange runs, classcounter& acc, classtally<Tally>& tally) {
  const kernels::kernelset& kern = kernels::current();
  const std::uint32_t e = static_cast<std::uint32_t>(st.settings.MAXERR);
  const kernels::bucketstrand strand = st.settings.reversed == 0 ? kernels::bucketstrand::one
                                       : st.copies               ? kernels::bucketstrand::both
                                       : second                  ? kernels::bucketstrand::second
                                                                 : kernels::bucketstrand::mine;
  const int h = st.half;
  const std::uint32_t halfmask = (1u << (2 * h)) - 1;
  const std::uint32_t left = mine >> (2 * h), right = mine & halfmask;
  const std::size_t stride = static_cast<std::size_t>(st.runs) + 1;
  tally.reach(static_cast<std::size_t>(st.runfirst[runs.last]));
  // The pieces of every bucket, then one scan of them all, whose taken
  // windows are tallied in one loop.
  thread_local std::vector<kernels::bucketpiece> pieces;
  pieces.clear();
  std::size_t entries = 0;
  for (int side = 0; side < 2; ++side) {
    const std::vector<std::uint32_t>& offsets = side == 0 ? st.leftruns : st.rightruns;
    const std::vector<std::uint32_t>& all = side == 0 ? st.leftentries : st.rightentries;
    for (std::uint32_t x : side == 0 ? st.leftneighbours : st.rightneighbours) {
      const std::uint32_t c = (side == 0 ? left : right) ^ x;
      const std::uint32_t from = offsets[c * stride + runs.first], n = offsets[c * stride + runs.last] - from;
      if (n == 0) continue;
      pieces.push_back({all.data() + from, n, differing(x, 0, 0, low & halfmask), c, side == 1});
      entries += n;
    }
  }
  if (acc.picks.size() < entries + 16) acc.picks.resize(entries + 16);
  const std::uint32_t count =
      kern.bucketpicks(pieces.data(), pieces.size(), static_cast<std::uint32_t>(h), mine, e,
                       static_cast<std::uint32_t>(st.leftradius + 1), strand, other, low, acc.picks.data());
  tally.takeall(acc.picks.data(), count, static_cast<std::uint32_t>(h));
}

// The same through the full index, whose buckets hold windows of one code.
template <class Tally>
void takefullbuckets(const searchstate& st, std::uint32_t mine, std::uint32_t other, bool second,
                     std::uint32_t low, classtally<Tally>& tally) {
  const std::uint32_t e = static_cast<std::uint32_t>(st.settings.MAXERR);
  const bool both = st.settings.reversed != 0;
  tally.reach(static_cast<std::size_t>(st.store.totseq));
  for (std::uint32_t x : st.neighbours) {
    const std::uint32_t c = mine ^ x;
    const std::uint32_t from = st.indexstart[c], to = st.indexstart[c + 1];
    if (from == to) continue;
    const std::uint32_t dm = differing(c, 0, mine, low);
    const std::uint32_t dother = both ? differing(c, 0, other, low) : 255u;
    if (second && dother <= e) continue;  // the forward lookups took it
    const std::uint32_t d = second ? dm : std::min(dm, dother);
    for (std::uint32_t k = from; k < to; ++k) tally.take(st.indexentries[k] >> 32, d);
  }
}

// The windows holding other characters, which no index holds, from
// oddwindows[from] to oddwindows[to - 1].
template <class Tally>
void takeoddwindows(const searchstate& st, std::uint32_t forward, std::uint32_t backward, std::uint32_t low,
                    std::size_t from, std::size_t to, classtally<Tally>& tally) {
  const std::uint32_t e = static_cast<std::uint32_t>(st.settings.MAXERR);
  const bool both = st.settings.reversed != 0;
  if (to > from) tally.reach(static_cast<std::size_t>(st.oddwindows[to - 1] >> 32) + 1);
  for (std::size_t k = from; k < to; ++k) {
    const std::uint64_t key = st.oddwindows[k];
    const packedwindows& win = st.windows[key >> 32];
    const std::size_t r = key & 0xFFFFFFFFu;
    std::uint32_t d = differing(win.code[r], win.bad[r], forward, low);
    if (both) d = std::min(d, differing(win.code[r], win.bad[r], backward, low));
    if (d <= e) tally.take(key >> 32, d);
  }
}

// The support cut-off, in sequence order as the ordered count meets it.
template <class Tally>
countresult supportcutoff(const searchstate& st, const classtally<Tally>& tally, int* besthere, int* inbestseq,
                          int& reached) {
  const runsettings& s = st.settings;
  const seqstore& store = st.store;
  countresult result;
  reached = store.totseq;
  for (int t = 0; t < store.totseq; ++t) {
    besthere[t] = -1;
    inbestseq[t] = -1;
  }
  for (int t = 0; t < store.totseq; ++t) {
    if (store.lens[t] < s.winlen) continue;
    if (result.support + (store.totseq - t) < s.MINREP) {
      reached = t;
      break;
    }
    const typename Tally::word state = tally.state[t];
    if (Tally::best(state) == Tally::none) continue;
    ++result.support;
    result.total += Tally::within(state);
    besthere[t] = static_cast<int>(Tally::best(state));
    inbestseq[t] = static_cast<int>(Tally::atbest(state));
  }
  return result;
}

}  // namespace

namespace {

template <class Tally>
countresult countclassas(const searchstate& st, std::uint32_t forward, std::uint32_t backward,
                         classcounter& acc, int* besthere, int* inbestseq, int& reached) {
  const int W = st.settings.winlen;
  const bool both = st.settings.reversed != 0;
  const std::uint32_t low = 0x55555555u & ((1u << (2 * W)) - 1);
  acc.reset();
  classtally<Tally> tally{acc.state<Tally>(), &acc.written};
  if (st.useseeds) {
    const runrange all{0, st.runs};
    takeseedbuckets(st, forward, backward, false, low, all, acc, tally);
    if (both && !st.copies) takeseedbuckets(st, backward, forward, true, low, all, acc, tally);
  } else {
    takefullbuckets(st, forward, backward, false, low, tally);
    if (both) takefullbuckets(st, backward, forward, true, low, tally);
  }
  takeoddwindows(st, forward, backward, low, 0, st.oddwindows.size(), tally);
  return supportcutoff(st, tally, besthere, inbestseq, reached);
}

}  // namespace

countresult countclass(const searchstate& st, std::uint32_t forward, std::uint32_t backward,
                       classcounter& acc, int* besthere, int* inbestseq, int& reached) {
  return withtally(acc.form, [&]<class Tally>(std::type_identity<Tally>) {
    return countclassas<Tally>(st, forward, backward, acc, besthere, inbestseq, reached);
  });
}

countresult countocc(searchstate& st, const std::string& oligo) {
  const std::uint32_t forward = detail::oligocode(oligo);
  const std::uint32_t backward = st.settings.reversed ? detail::oligocode(reversepat(oligo)) : 0;
  int reached = 0;
  return countcodes(st, forward, backward, st.distance.data(), st.hits, st.store.besthere.data(),
                    st.store.inbestseq.data(),
                    [&](int t) -> std::vector<char>& { return st.store.usedpos[t]; }, reached);
}

namespace {

// The windows that may open a candidate, numbered in enumeration order: the
// window at position p of sequence t (p < L - W) is number first[t] + p.
// Those already flagged keep their numbers and never open one.
struct windowplaces {
  std::vector<std::uint32_t> first;  // per sequence, then the total
  int sequenceof(std::uint32_t k) const {
    return static_cast<int>(std::upper_bound(first.begin(), first.end(), k) - first.begin()) - 1;
  }
  int positionof(std::uint32_t k, int sequence) const { return static_cast<int>(k - first[sequence]); }
};

// One thread's buffers for counting the candidates of the search by class.
struct countscratch {
  std::vector<std::uint8_t> distance;  // a scanned sequence's mismatch numbers
  std::vector<std::uint64_t> hits;
  // Exact occurrences are flagged here and never read: the classes settle
  // which windows open candidates.
  std::vector<char> ignored;
  classcounter acc;
  std::vector<int> besthere, inbestseq;
  explicit countscratch(const searchstate& st) : acc(st), besthere(st.store.totseq), inbestseq(st.store.totseq) {
    std::size_t longest = 0;
    for (const packedwindows& w : st.windows) longest = std::max(longest, w.code.size());
    int longestlength = 0;
    for (int L : st.store.lens) longestlength = std::max(longestlength, L);
    distance.resize(longest + 8);
    ignored.resize(longestlength + 1);
  }
};

// The windows of A, C, G, T that may open a candidate, grouped by class (the
// lower of a code and its reverse complement's with both strands): `byclass`
// holds their numbers, each class's in enumeration order from classstart[c]
// to classstart[c + 1]; classkeys[c] is the class's code, and windowclass[k]
// the class of window k when it is one of them.
struct classgroups {
  std::vector<std::uint32_t> byclass, classstart, classkeys, windowclass;
  std::size_t size() const { return classkeys.size(); }
  std::uint32_t opener(std::size_t c) const { return byclass[classstart[c]]; }
  // The class of a key that has one.
  std::size_t classof(std::uint32_t key) const {
    return static_cast<std::size_t>(std::lower_bound(classkeys.begin(), classkeys.end(), key) - classkeys.begin());
  }
  bool holds(std::uint32_t key) const {
    const auto at = std::lower_bound(classkeys.begin(), classkeys.end(), key);
    return at != classkeys.end() && *at == key;
  }
};

// The oligo of class c's first window.
std::string openingoligo(const seqstore& store, int W, const windowplaces& windows, const classgroups& groups,
                         std::size_t c) {
  const std::uint32_t opener = groups.opener(c);
  const int sequence = windows.sequenceof(opener);
  return store.sequence[sequence].substr(windows.positionof(opener, sequence), W);
}

// Later openings of class c in sequence `reached` or after, which open
// candidates of their own: their numbers grow with their sequence, so they
// start at `reached`'s first.
void openlater(std::vector<char>& opens, const windowplaces& windows, const classgroups& groups, std::size_t c,
               int reached) {
  if (reached >= static_cast<int>(windows.first.size()) - 1) return;
  const std::uint32_t from = windows.first[reached];
  for (std::uint32_t k = groups.classstart[c] + 1; k < groups.classstart[c + 1]; ++k)
    if (groups.byclass[k] >= from) opens[groups.byclass[k]] = 1;
}

// The count of the candidate at `position` of `sequence`, into the scratch's
// buffers: through an index by class when there is one, else by the scan.
countresult countat(const searchstate& st, int sequence, int position, countscratch& scratch, int& reached) {
  const runsettings& s = st.settings;
  const std::string oligo = st.store.sequence[sequence].substr(position, s.winlen);
  const std::uint32_t forward = detail::oligocode(oligo);
  const std::uint32_t backward = s.reversed ? detail::oligocode(reversepat(oligo)) : 0;
  if (st.useindex || st.useseeds)
    return countclass(st, forward, backward, scratch.acc, scratch.besthere.data(), scratch.inbestseq.data(),
                      reached);
  return countcodes(st, forward, backward, scratch.distance.data(), scratch.hits, scratch.besthere.data(),
                    scratch.inbestseq.data(), [&](int) -> std::vector<char>& { return scratch.ignored; },
                    reached);
}

// The T best positive exact scores found so far, and whether a score bound
// is below every score that can still be reported (not above 0 while fewer
// than T are positive).
struct reportedranks {
  std::size_t T;
  std::vector<double> best;  // a min-heap
  bool enough(double u) const {
    if (T == 0) return true;
    if (best.size() < T) return !(u > 0);
    return u < best.front();
  }
  void offer(double v) {
    if (!(v > 0) || T == 0) return;
    if (best.size() < T) {
      best.push_back(v);
      std::push_heap(best.begin(), best.end(), std::greater<>());
    } else if (v > best.front()) {
      std::pop_heap(best.begin(), best.end(), std::greater<>());
      best.back() = v;
      std::push_heap(best.begin(), best.end(), std::greater<>());
    }
  }
};

// The scores of the candidates counted with bounds: every candidate gets an
// upper bound of its score; in decreasing order of the bounds, candidates are
// counted again and scored exactly, in batches of a fixed size (so that which
// are scored does not depend on the threads), until the next bound is below
// the T-th best positive score found (or not above 0 while fewer than T are
// positive). Each candidate left has a score below every reported one, and
// keeps its bound, also below them, as its score. `scores` are by class.
void scorebybound(const searchstate& st, int threads, const windowplaces& windows, const classgroups& groups,
                  const std::vector<scoresummary>& summaries, const std::vector<char>& summarised,
                  std::vector<double>& scores) {
  const runsettings& s = st.settings;
  const seqstore& store = st.store;
  const int W = s.winlen, e = s.MAXERR;
  std::vector<std::uint32_t> scored;
  for (std::uint32_t c = 0; c < summarised.size(); ++c)
    if (summarised[c]) scored.push_back(c);
  // The sphere sums of what the bounds read: each scored class's oligo and
  // its reverse complement.
  std::vector<std::uint32_t> wanted;
  wanted.reserve(2 * scored.size());
  for (std::uint32_t c : scored) {
    const std::string oligo = openingoligo(store, W, windows, groups, c);
    wanted.push_back(detail::oligocode(oligo));
    if (s.reversed) wanted.push_back(detail::oligocode(reversepat(oligo)));
  }
  const spheretables spheres = buildspheres(st.tables, W, e, threads, wanted, s.reversed != 0);
  std::vector<std::uint32_t>().swap(wanted);
  // First bounds without the reverse strand's left-out oligos (which take an
  // enumeration); those it loosened are made tight when they are reached.
  std::vector<double> upper(summarised.size(), 0.0);
  std::vector<char> loose(summarised.size(), 0);
  auto boundof = [&](std::uint32_t c, bool tight) {
    const std::string oligo = openingoligo(store, W, windows, groups, c);
    double low[5];
    loose[c] = lowerrow(spheres, st.tables, detail::oligocode(oligo), detail::oligocode(reversepat(oligo)),
                        e, s.reversed, low, tight);
    upper[c] = upperscore(summaries[c], low, e, s.onlybestflag != 0, store.totlen);
  };
  std::atomic<std::size_t> next{0};
  mokaru::onthreads(threads, [&](int) {
    for (;;) {
      const std::size_t first = next.fetch_add(256);
      if (first >= scored.size()) break;
      for (std::size_t k = first; k < std::min(scored.size(), first + 256); ++k) boundof(scored[k], false);
    }
  });
  std::sort(scored.begin(), scored.end(), [&](std::uint32_t a, std::uint32_t b) {
    return upper[a] != upper[b] ? upper[a] > upper[b] : a < b;
  });
  reportedranks ranks{s.topcount > 0 ? static_cast<std::size_t>(s.topcount) : 0, {}};
  constexpr std::size_t batch = 64;
  std::size_t done = 0;
  while (done < scored.size() && !ranks.enough(upper[scored[done]])) {
    const std::size_t end = std::min(scored.size(), done + batch);
    // The batch's loose bounds made tight; a candidate whose tight bound is
    // below the reported scores keeps it, the others are scored exactly.
    std::vector<std::uint32_t> toscore;
    mokaru::parallelfor(static_cast<int>(end - done), threads, [&](int k) {
      if (loose[scored[done + k]]) boundof(scored[done + k], true);
    });
    for (std::size_t k = done; k < end; ++k) {
      const std::uint32_t c = scored[k];
      if (ranks.enough(upper[c]))
        scores[c] = upper[c];
      else
        toscore.push_back(c);
    }
    std::atomic<std::size_t> at{0};
    mokaru::onthreads(std::max(1, std::min<int>(threads, static_cast<int>(toscore.size()))), [&](int) {
      countscratch scratch(st);
      for (std::size_t k; (k = at.fetch_add(1)) < toscore.size();) {
        const std::uint32_t opener = groups.opener(toscore[k]);
        const int sequence = windows.sequenceof(opener);
        const int position = windows.positionof(opener, sequence);
        int reached = 0;
        const countresult counted = countat(st, sequence, position, scratch, reached);
        scores[toscore[k]] = scorepat(st, store.sequence[sequence].substr(position, W), counted,
                                      scratch.besthere.data(), scratch.inbestseq.data());
      }
    });
    for (std::uint32_t c : toscore) ranks.offer(scores[c]);
    done = end;
  }
  for (std::size_t k = done; k < scored.size(); ++k) scores[scored[k]] = upper[scored[k]];
}

// Whether the bounds pay: their transform costs about 4^W x W x e steps,
// the exact row of a candidate its number of terms, each a random access
// into the tables that costs about one and a half streaming steps (measured
// from 11 to 1,000 sequences).
bool boundspay(const runsettings& s, std::size_t classes) {
  const int W = s.winlen, e = std::min(s.MAXERR, coverede(W));
  if (e < 0) return false;
  double terms = 0;
  for (int k = 0; k <= e; ++k)
    terms += binomial(W, k) * (W == 12 ? std::pow(3.0, k) + (k >= 3) : std::pow(4.0, k));
  const double transform = std::pow(4.0, W) * std::max(1, W * e);
  return transform < 1.5 * terms * (s.reversed ? 2 : 1) * static_cast<double>(classes);
}

// The windows that may open a candidate, numbered in enumeration order.
windowplaces listwindows(const seqstore& store, int W) {
  windowplaces windows;
  windows.first.assign(store.totseq + 1, 0);
  std::size_t count = 0;
  for (int seq = 0; seq < store.totseq; ++seq) {
    windows.first[seq] = static_cast<std::uint32_t>(count);
    count += static_cast<std::size_t>(std::max(0, store.lens[seq] - W));
  }
  windows.first[store.totseq] = static_cast<std::uint32_t>(count);
  return windows;
}

// The class of a window's code.
std::uint32_t classcode(const searchstate& st, std::uint32_t code) {
  return st.settings.reversed ? std::min(code, mokaru::reversecode(code, st.settings.winlen)) : code;
}

// The unflagged windows by class, in enumeration order within a class: a
// stable radix sort on the class code, twelve bits a pass, whose counts stay
// in the cache (a count of every code is a table of 4^W read at random: W 12
// on 5,000 sequences about 0.3 s of one thread against 0.05 s).
classgroups groupclasses(const searchstate& st, const windowplaces& windows) {
  const seqstore& store = st.store;
  const int W = st.settings.winlen;
  // Each opening window as its class code above its number.
  std::vector<std::uint64_t> keyed, other;
  keyed.reserve(windows.first.back());
  for (int seq = 0; seq < store.totseq; ++seq)
    for (std::uint32_t k = windows.first[seq]; k < windows.first[seq + 1]; ++k) {
      const std::size_t position = windows.positionof(k, seq);
      if (!store.usedpos[seq][position])
        keyed.push_back(std::uint64_t{classcode(st, st.windows[seq].code[position])} << 32 | k);
    }
  other.resize(keyed.size());
  constexpr int digit = 12;
  for (int shift = 0; shift < 2 * W; shift += digit) {
    std::vector<std::size_t> start((std::size_t{1} << digit) + 1, 0);
    auto digitof = [&](std::uint64_t x) { return static_cast<std::size_t>((x >> (32 + shift)) & ((1u << digit) - 1)); };
    for (const std::uint64_t x : keyed) ++start[digitof(x) + 1];
    for (std::size_t d = 1; d < start.size(); ++d) start[d] += start[d - 1];
    for (const std::uint64_t x : keyed) other[start[digitof(x)]++] = x;
    keyed.swap(other);
  }
  std::vector<std::uint64_t>().swap(other);
  classgroups g;
  g.byclass.resize(keyed.size());
  g.windowclass.assign(windows.first.back(), 0);
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    const std::uint32_t key = static_cast<std::uint32_t>(keyed[i] >> 32), k = static_cast<std::uint32_t>(keyed[i]);
    if (i == 0 || key != g.classkeys.back()) {
      g.classstart.push_back(static_cast<std::uint32_t>(i));
      g.classkeys.push_back(key);
    }
    g.byclass[i] = k;
    g.windowclass[k] = static_cast<std::uint32_t>(g.classkeys.size() - 1);
  }
  g.classstart.push_back(static_cast<std::uint32_t>(g.byclass.size()));
  return g;
}

// What a score bound needs of a counted candidate besides its row.
struct boundsummaries {
  std::vector<scoresummary> summaries;
  std::vector<char> summarised;
  std::vector<double> logof, loglength;  // log n, and log of each sequence's length
  boundsummaries(const searchstate& st, std::size_t classes) : summaries(classes), summarised(classes, 0) {
    std::size_t longest = 0;
    for (const packedwindows& w : st.windows) longest = std::max(longest, w.code.size());
    logof.assign(longest + 2, 0.0);
    loglength.assign(st.store.totseq, 0.0);
    for (std::size_t n = 1; n < logof.size(); ++n) logof[n] = std::log(static_cast<double>(n));
    for (int t = 0; t < st.store.totseq; ++t)
      if (st.store.lens[t] > 0) loglength[t] = std::log(static_cast<double>(st.store.lens[t]));
  }
  // Sequence t's best occurrences, n of them with b mismatches, into `sum`.
  void add(scoresummary& sum, int t, int b, int n) const {
    sum.logs += logof[n] - loglength[t];
    sum.magnitude += logof[n] + loglength[t];
    ++sum.atlevel[b];
  }
  // The same for sequences from ... to - 1 of a count by class (`state` as
  // classcounter has it), with the sequences that hold
  // occurrences into `support` and their windows into `total`: the
  // kernels' sums (those of the count-per-number form by the processor's
  // set), whose order the bound's margin covers.
  template <class Tally>
  void addsequences(scoresummary& sum, const typename Tally::word* state, int from, int to, int& support,
                    long long& total) const {
    kernels::tallysum part;
    if constexpr (std::is_same_v<Tally, counttally>)
      kernels::current().tallysums(state + from, logof.data(), loglength.data() + from,
                                   static_cast<std::size_t>(to - from), part);
    else
      kernels::sumtallies<Tally>(state + from, logof.data(), loglength.data() + from,
                                 static_cast<std::size_t>(to - from), part);
    sum.logs += part.logs;
    sum.magnitude += part.magnitude;
    for (int b = 0; b < 5; ++b) {
      sum.atlevel[b] += part.levels[b];
      support += part.levels[b];
    }
    total += part.windows;
  }
  scoresummary summaryof(int totseq, const countresult& counted, const int* besthere, const int* inbestseq) const {
    scoresummary sum;
    for (int t = 0; t < totseq; ++t)
      if (besthere[t] >= 0) add(sum, t, besthere[t], inbestseq[t]);
    sum.total = counted.total;
    return sum;
  }
  void summarise(std::size_t c, int totseq, const countresult& counted, const int* besthere,
                 const int* inbestseq) {
    summaries[c] = summaryof(totseq, counted, besthere, inbestseq);
    summarised[c] = 1;
  }
};

// What the counts of the classes settle: which windows open a candidate (1,
// or 2 for a class's first, which has the class's score), each class's score
// (-1 when below MINREP) and the sequence its count stopped at.
struct classcounts {
  std::vector<char> opens;
  std::vector<double> scores;
  std::vector<int> reached;
};

// Each class's first window opens a candidate and is counted, classes taken
// 64 at a time by the threads. Its score is computed at once, or with
// `bounds` summarised for scorebybound.
classcounts countclasses(const searchstate& st, const windowplaces& windows, const classgroups& groups,
                         int threads, boundsummaries* bounds) {
  const runsettings& s = st.settings;
  const seqstore& store = st.store;
  const int W = s.winlen;
  const std::size_t classes = groups.size();
  classcounts out;
  out.opens.assign(windows.first.back(), 0);
  out.scores.assign(classes, -1.0);
  out.reached.assign(classes, 0);
  std::atomic<std::size_t> nextclass{0};
  progress shown(stderr, true, "W " + std::to_string(W) + ", e " + std::to_string(s.MAXERR));
  shown.update(0, static_cast<double>(classes));
  mokaru::onthreads(threads, [&](int thread) {
    const bool watch = thread == 0;
    countscratch scratch(st);
    for (;;) {
      const std::size_t first = nextclass.fetch_add(64);
      if (first >= classes) break;
      if (watch) shown.update(static_cast<double>(first), static_cast<double>(classes));
      for (std::size_t c = first; c < std::min(classes, first + 64); ++c) {
        const std::uint32_t opener = groups.opener(c);
        const int sequence = windows.sequenceof(opener);
        const int position = windows.positionof(opener, sequence);
        int reached = 0;
        const countresult counted = countat(st, sequence, position, scratch, reached);
        out.opens[opener] = 2;
        out.reached[c] = reached;
        if (counted.support >= s.MINREP) {
          if (bounds)
            bounds->summarise(c, store.totseq, counted, scratch.besthere.data(), scratch.inbestseq.data());
          else
            out.scores[c] = scorepat(st, store.sequence[sequence].substr(position, W), counted,
                                     scratch.besthere.data(), scratch.inbestseq.data());
        }
        openlater(out.opens, windows, groups, c, reached);
      }
    }
  });
  return out;
}


// The count by class with pruning, through the seed index. Before any
// count, every class gets an upper bound of its score from the input's
// windows near it (uncountedscore). In decreasing order of those bounds the
// classes are counted in batches of fixed sizes, against the ranks found
// before the batch (so that what is counted does not depend on the
// threads), each a run of sequences at a time: after each run, the bound of
// the counted sequences' summary plus that of the others; a class whose
// bound falls below every score that can still be reported stops there and
// keeps the bound as its score. A class counted through is scored as
// scorebybound scores. Once the next class's first bound is below, every
// later class keeps its first bound uncounted. A class not counted through
// opens a candidate at its first window only; the others open what
// countclasses opens. `uncounted` gets the classes not counted through,
// `stoppedbetween` those of them stopped between runs.
// Each class's codes on both strands (the reverse ones 0 on one strand), in
// blocks on the threads (its oligo is written out again only when it is
// scored), and every code wanted, in order once for both sphere tables
// (each sorts what it is given unless it comes sorted).
void codesofclasses(const searchstate& st, const windowplaces& windows, const classgroups& groups, int threads,
                    std::vector<std::uint32_t>& forward, std::vector<std::uint32_t>& backward,
                    std::vector<std::uint32_t>& wanted) {
  const int W = st.settings.winlen;
  const bool both = st.settings.reversed != 0;
  const std::size_t classes = groups.size();
  forward.assign(classes, 0);
  backward.assign(classes, 0);
  wanted.assign(both ? 2 * classes : classes, 0);
  mokaru::parallelfor(static_cast<int>((classes + 4095) / 4096), threads, [&](int block) {
    for (std::size_t c = static_cast<std::size_t>(block) * 4096; c < std::min(classes, (block + 1) * std::size_t{4096}); ++c) {
      const std::string oligo = openingoligo(st.store, W, windows, groups, c);
      forward[c] = detail::oligocode(oligo);
      if (both) backward[c] = detail::oligocode(reversepat(oligo));
      wanted[both ? 2 * c : c] = forward[c];
      if (both) wanted[2 * c + 1] = backward[c];
    }
  });
  mokaru::parallelsort(wanted, threads, std::less<std::uint32_t>{});
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
}

// The classes by their first bounds, highest first (ties by class).
std::vector<std::uint32_t> byfirstbound(const std::vector<double>& first, int threads) {
  std::vector<std::uint32_t> order(first.size());
  for (std::size_t c = 0; c < first.size(); ++c) order[c] = static_cast<std::uint32_t>(c);
  mokaru::parallelsort(order, threads,
                       [&](std::uint32_t a, std::uint32_t b) { return first[a] != first[b] ? first[a] > first[b] : a < b; });
  return order;
}

// The classes settled by `settle` (true: scored exactly, into `scores`) in
// the order of their first bounds, until the next bound cannot enter the
// ranks. Returns how many were.
template <class Settle>
std::size_t settleinbatches(const searchstate& st, const std::vector<double>& first, const std::vector<std::uint32_t>& order,
                            const std::vector<std::uint32_t>& forward, int threads, reportedranks& ranks,
                            const std::vector<double>& scores, Settle&& settle) {
  const int W = st.settings.winlen, e = st.settings.MAXERR;
  // Batches of 256 classes at first, growing twofold to 16,384 once the
  // ranks have settled, each ending before the first class whose first bound
  // is already below them. A batch is counted in the order of the classes'
  // right halves: classes sharing one read the same buckets (their own right
  // ones and their reverse complements' left ones) one after the other,
  // while those are still in the cache.
  std::size_t batch = 256;
  constexpr std::size_t largestbatch = 16384;
  const std::uint32_t righthalf = (1u << (2 * st.half)) - 1;
  progress shown(stderr, true, "W " + std::to_string(W) + ", e " + std::to_string(e));
  std::vector<std::unique_ptr<countscratch>> scratches(std::max(1, threads));
  std::vector<std::uint32_t> work;
  std::vector<std::size_t> groupstarts;
  std::vector<char> exact;
  std::size_t done = 0;
  const std::size_t classes = order.size();
  while (done < classes && !ranks.enough(first[order[done]])) {
    shown.update(static_cast<double>(done), static_cast<double>(classes));
    std::size_t end = done + 1;
    while (end < std::min(classes, done + batch) && !ranks.enough(first[order[end]])) ++end;
    work.assign(order.begin() + done, order.begin() + end);
    std::sort(work.begin(), work.end(), [&](std::uint32_t a, std::uint32_t b) {
      const std::uint32_t x = forward[a] & righthalf, y = forward[b] & righthalf;
      return x != y ? x < y : a < b;
    });
    exact.assign(work.size(), 0);
    // The classes sharing a right half go to one thread, which then reads
    // their shared buckets from its own cache.
    groupstarts.clear();
    for (std::size_t k = 0; k < work.size(); ++k)
      if (k == 0 || ((forward[work[k]] ^ forward[work[k - 1]]) & righthalf) != 0) groupstarts.push_back(k);
    groupstarts.push_back(work.size());
    const std::size_t groups = groupstarts.size() - 1;
    std::atomic<std::size_t> at{0};
    mokaru::onthreads(std::max(1, std::min<int>(threads, static_cast<int>(groups))), [&](int thread) {
      if (!scratches[thread]) scratches[thread] = std::make_unique<countscratch>(st);
      for (std::size_t g; (g = at.fetch_add(1)) < groups;)
        for (std::size_t k = groupstarts[g]; k < groupstarts[g + 1]; ++k) exact[k] = settle(work[k], *scratches[thread]);
    });
    for (std::size_t k = 0; k < work.size(); ++k)
      if (exact[k]) ranks.offer(scores[work[k]]);
    done = end;
    batch = std::min(largestbatch, 2 * batch);
  }
  return done;
}

classcounts settlebybound(const searchstate& st, const windowplaces& windows, const classgroups& groups,
                          int threads, long& uncounted, long& stoppedbetween) {
  const runsettings& s = st.settings;
  const seqstore& store = st.store;
  const int W = s.winlen, e = s.MAXERR;
  const bool both = s.reversed != 0, onlybest = s.onlybestflag != 0;
  const std::size_t classes = groups.size();
  classcounts out;
  out.opens.assign(windows.first.back(), 0);
  out.scores.assign(classes, -1.0);
  out.reached.assign(classes, store.totseq);
  std::vector<std::uint32_t> forward, backward, wanted;
  codesofclasses(st, windows, groups, threads, forward, backward, wanted);
  // The window counts first, so that their table of every oligo is gone
  // before the model's probabilities are kept.
  windowspheres near;
  {
    std::vector<std::uint32_t> histogram;
    mokaru::assignlarge(histogram, std::size_t{1} << (2 * W), 0u);
    for (const packedwindows& w : st.windows)
      for (std::size_t r = 0; r < w.code.size(); ++r)
        if (w.bad[r] == 0) ++histogram[w.code[r]];
    near = buildwindowspheres(histogram, W, e, threads, wanted);
  }
  const spheretables spheres = buildspheres(st.tables, W, e, threads, wanted, both);
  std::vector<std::uint32_t>().swap(wanted);
  // The windows at each lowest mismatch number from a class: at most those
  // at that number from either strand, and every window with other
  // characters.
  const double odd = static_cast<double>(st.oddwindows.size());
  auto nearwindows = [&](std::size_t c, double* X) {
    const std::uint32_t* a = near.of(forward[c]);
    const std::uint32_t* b = both && backward[c] != forward[c] ? near.of(backward[c]) : nullptr;
    for (int k = 0; k <= e; ++k) X[k] = static_cast<double>(a[k]) + (b ? static_cast<double>(b[k]) : 0.0) + odd;
  };
  // The lengths of the sequences from each run on.
  std::vector<lengthlogs> later;
  for (int r = 0; r <= st.runs; ++r)
    later.emplace_back(std::vector<int>(store.lens.begin() + st.runfirst[r], store.lens.end()), W);
  std::vector<double> first(classes);
  mokaru::parallelfor(static_cast<int>((classes + 1023) / 1024), threads, [&](int block) {
    for (std::size_t c = static_cast<std::size_t>(block) * 1024; c < std::min(classes, (block + 1) * std::size_t{1024}); ++c) {
      double X[5], row[5];
      nearwindows(c, X);
      lowerrow(spheres, st.tables, forward[c], backward[c], e, s.reversed, row, false);
      first[c] = uncountedscore(X, row, e, onlybest, store.totlen, 0, later[0]);
    }
  });
  const std::vector<std::uint32_t> order = byfirstbound(first, threads);

  const boundsummaries logs(st, 0);
  reportedranks ranks{s.topcount > 0 ? static_cast<std::size_t>(s.topcount) : 0, {}};
  const std::uint32_t low = 0x55555555u & ((1u << (2 * W)) - 1);
  std::atomic<long> stopped{0};  // classes whose count stopped by the bound
  // One class: true when it was scored exactly.
  auto settleas = [&]<class Tally>(std::size_t c, countscratch& scratch) {
    classcounter& acc = scratch.acc;
    acc.reset();
    classtally<Tally> tally{acc.state<Tally>(), &acc.written, acc.found};
    double row[5], X[5];
    nearwindows(c, X);
    // The row's bound is made tight (the reverse strand's left-out oligos
    // enumerated) the first time the loose one is not enough.
    bool loose = lowerrow(spheres, st.tables, forward[c], backward[c], e, s.reversed, row, false);
    auto below = [&](auto&& boundwith) {
      if (ranks.enough(boundwith())) return true;
      if (!loose) return false;
      loose = false;
      lowerrow(spheres, st.tables, forward[c], backward[c], e, s.reversed, row, true);
      return ranks.enough(boundwith());
    };
    scoresummary part;
    int support = 0;
    long long total = 0;
    int t = 0;  // the next sequence to add to `part`
    for (int r = 0; r < st.runs; ++r) {
      const runrange run{r, r + 1};
      takeseedbuckets(st, forward[c], backward[c], false, low, run, acc, tally);
      if (both && !st.copies) takeseedbuckets(st, backward[c], forward[c], true, low, run, acc, tally);
      takeoddwindows(st, forward[c], backward[c], low, st.oddruns[r], st.oddruns[r + 1], tally);
      // When MINREP stays reachable through the whole run, its sequences at
      // once.
      const int runend = st.runfirst[r + 1];
      if (runend > t && support + (store.totseq - (runend - 1)) >= s.MINREP) {
        logs.addsequences<Tally>(part, tally.state, t, runend, support, total);
        t = runend;
      }
      for (; t < runend; ++t) {
        if (store.lens[t] < W) continue;
        // Below MINREP: stopped where the whole count stops.
        if (support + (store.totseq - t) < s.MINREP) {
          out.reached[c] = t;
          return false;
        }
        const typename Tally::word state = tally.state[t];
        if (Tally::best(state) == Tally::none) continue;
        ++support;
        total += Tally::within(state);
        logs.add(part, t, static_cast<int>(Tally::best(state)), static_cast<int>(Tally::atbest(state)));
      }
      if (r + 1 == st.runs) break;
      double rest[5];
      for (int k = 0; k <= e; ++k) rest[k] = std::max(0.0, X[k] - static_cast<double>(acc.found[k]));
      double u = 0.0;
      if (below([&] {
            return u = upperscore(part, row, e, true, store.totlen) +
                       uncountedscore(rest, row, e, onlybest, store.totlen, total, later[r + 1]);
          })) {
        out.scores[c] = u;
        stopped.fetch_add(1, std::memory_order_relaxed);
        return false;
      }
    }
    // Counted through: MINREP stayed reachable at every sequence, so the
    // support cut-off keeps them all, and `part` sums every one.
    out.reached[c] = store.totseq;
    if (support < s.MINREP) return false;
    scoresummary whole = part;
    whole.total = total;
    double u = 0.0;
    if (below([&] { return u = upperscore(whole, row, e, onlybest, store.totlen); })) {
      out.scores[c] = u;
      return false;
    }
    int reached = 0;
    const countresult counted = supportcutoff(st, tally, scratch.besthere.data(), scratch.inbestseq.data(), reached);
    out.scores[c] = scorepat(st, openingoligo(store, W, windows, groups, c), counted, scratch.besthere.data(),
                             scratch.inbestseq.data());
    return true;
  };
  auto settle = [&](std::size_t c, countscratch& scratch) {
    return withtally(scratch.acc.form, [&]<class Tally>(std::type_identity<Tally>) {
      return settleas.template operator()<Tally>(c, scratch);
    });
  };

  const std::size_t done = settleinbatches(st, first, order, forward, threads, ranks, out.scores, settle);
  for (std::size_t k = done; k < classes; ++k) out.scores[order[k]] = first[order[k]];
  // What each class opens.
  for (std::size_t c = 0; c < classes; ++c) {
    out.opens[groups.opener(c)] = 2;
    openlater(out.opens, windows, groups, c, out.reached[c]);
  }
  uncounted = stopped.load() + static_cast<long>(classes - done);
  stoppedbetween = stopped.load();
  return out;
}

// The flags the serial search leaves: every window of A, C, G, T whose
// class was counted, in the sequences that count compared. A window that
// may open a candidate has its class at hand; the others are flagged
// already, but for each sequence's last, which opens none and is looked up.
// Sequences on the threads, each flagging only its own.
void flagcounted(searchstate& st, const windowplaces& windows, const classgroups& groups, const classcounts& counts,
                 int threads) {
  mokaru::parallelfor(st.store.totseq, threads, [&](int t) {
    const packedwindows& win = st.windows[t];
    std::vector<char>& used = st.store.usedpos[t];
    const std::size_t numbered = windows.first[t + 1] - windows.first[t];
    for (std::size_t r = 0; r < win.code.size(); ++r) {
      if (win.bad[r] != 0 || used[r]) continue;
      if (r < numbered) {
        if (t < counts.reached[groups.windowclass[windows.first[t] + r]]) used[r] = 1;
        continue;
      }
      const std::uint32_t key = classcode(st, win.code[r]);
      if (groups.holds(key) && t < counts.reached[groups.classof(key)]) used[r] = 1;
    }
  });
}

// The candidates in enumeration order, as the serial search lists them, each
// flagging its own window; a class's first opening has its class's score.
void rebuildlist(searchstate& st, const windowplaces& windows, const classgroups& groups,
                 const classcounts& counts, candidatelist& list, double floor) {
  seqstore& store = st.store;
  const int W = st.settings.winlen;
  for (int seq = 0; seq < store.totseq; ++seq) {
    for (std::uint32_t k = windows.first[seq]; k < windows.first[seq + 1]; ++k) {
      if (!counts.opens[k]) continue;
      const int position = windows.positionof(k, seq);
      store.usedpos[seq][position] = 1;
      const double score =
          counts.opens[k] == 2 ? counts.scores[groups.windowclass[k]] : -1.0;
      if (score < floor) continue;
      patnode& cand = list.pool.emplace_back();
      cand.oligo = store.sequence[seq].substr(position, W);
      cand.seqnum = static_cast<std::uint16_t>(seq);
      cand.score = score;
      cand.next = list.headpat.next;
      list.headpat.next = &cand;
      ++list.mycounter;
    }
  }
}

// The search by oligo class, on several threads. An exact occurrence flags
// only windows of its own class (maskseqs has flagged every window holding
// another character), and a class's count is the same for each of its
// members, so each class is settled on its own: its first window opens a
// candidate; when that count ran through every sequence it flagged every
// later window of the class, otherwise it stopped at sequence `reached` and
// flagged the class's windows before it only, so that every later window of
// the class in sequence `reached` or after opens a candidate of its own,
// with the same count and the score -1. The list is then rebuilt in
// enumeration order, as the serial search makes it.
// With pruning the list holds only the candidates that can be reported:
// those whose score reaches the T-th best of the classes' (each class opens
// one candidate with its score, the others open at -1), so that at least T
// stay and none left out could rank among the first T. -infinity (all kept)
// when T does not leave out any class or a score is not a number.
double reportedfloor(const runsettings& s, const std::vector<double>& scores) {
  constexpr double all = -std::numeric_limits<double>::infinity();
  if (s.topcount <= 0 || static_cast<std::size_t>(s.topcount) >= scores.size()) return all;
  for (double v : scores)
    if (std::isnan(v)) return all;
  std::vector<double> sorted = scores;
  std::nth_element(sorted.begin(), sorted.begin() + (s.topcount - 1), sorted.end(), std::greater<>());
  return sorted[s.topcount - 1] > -1.0 ? sorted[s.topcount - 1] : all;
}

void searchbyclass(searchstate& st, candidatelist& list, int threads, int bounds) {
  const windowplaces windows = listwindows(st.store, st.settings.winlen);
  const classgroups groups = groupclasses(st, windows);
  // With bounds, a scored candidate keeps what its score needs besides the
  // row, and is scored once the threshold of the reported ranks is known.
  const bool bounded = bounds > 0 || (bounds < 0 && boundspay(st.settings, groups.size()));
  // Pruned: through the seed index, where the model covers e, and (unless
  // asked for) where the index has runs to stop between; bounds 1 scores
  // every class counted through.
  const bool pruned = bounded && st.useseeds && st.settings.MAXERR <= coverede(st.settings.winlen) &&
                      (bounds == 2 || (bounds < 0 && st.runs >= 2));
  classcounts counts;
  if (pruned) {
    counts = settlebybound(st, windows, groups, threads, st.uncounted, st.stopped);
  } else {
    std::optional<boundsummaries> summaries;
    if (bounded) summaries.emplace(st, groups.size());
    counts = countclasses(st, windows, groups, threads, bounded ? &*summaries : nullptr);
    if (bounded)
      scorebybound(st, threads, windows, groups, summaries->summaries, summaries->summarised, counts.scores);
  }
  flagcounted(st, windows, groups, counts, threads);
  rebuildlist(st, windows, groups, counts, list,
              pruned ? reportedfloor(st.settings, counts.scores) : -std::numeric_limits<double>::infinity());
}

}  // namespace

void searchserial(searchstate& st, candidatelist& list, std::FILE* err) {
  if (st.fullindexlater) {
    st.fullindexlater = false;
    buildfullindex(st, indexchoice::cheapest);
  }
  const runsettings& s = st.settings;
  seqstore& store = st.store;
  const int W = s.winlen;
  // -V writes its own lines; the progress line would break them.
  progress shown(err, !s.verbose, "W " + std::to_string(W) + ", e " + std::to_string(s.MAXERR));
  double positions = 0, done = 0;
  for (int seq = 0; seq < store.totseq; ++seq) positions += std::max(0, store.lens[seq] - W);
  for (int seq = 0; seq < store.totseq; ++seq) {
    if (s.verbose) std::fprintf(err, "Processing sequence %s\n", store.name[seq].c_str());
    const int L = store.lens[seq];
    // The last window (start L - W) is counted but never opens a candidate.
    for (int p = 0; p < L - W; ++p, ++done) {
      shown.update(done, positions);
      if (s.verbose && p % 100 == 0) std::fprintf(err, "Position %d\n", p);
      if (store.usedpos[seq][p]) continue;
      store.usedpos[seq][p] = 1;
      patnode& cand = list.pool.emplace_back();
      cand.oligo = store.sequence[seq].substr(p, W);
      cand.seqnum = static_cast<std::uint16_t>(seq);
      cand.next = list.headpat.next;
      list.headpat.next = &cand;
      ++list.mycounter;
      const countresult counted = countocc(st, cand.oligo);
      if (counted.support < s.MINREP)
        cand.score = -1.0;
      else
        cand.score = scorepat(st, cand.oligo, counted);
    }
  }
}

void searchmotifs(searchstate& st, candidatelist& list, std::FILE* err, int threads, int bounds) {
  if (!st.settings.verbose) {
    searchbyclass(st, list, std::max(1, threads), bounds);
    return;
  }
  searchserial(st, list, err);
}

}  // namespace finder
