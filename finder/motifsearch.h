// Candidate motifs: every unused window of the input opens one, and each is
// counted against every window of every sequence.
#pragma once
#include <bit>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>
#include <type_traits>
#include <vector>

#include "fastainput.h"
#include "freqtables.h"
#include "listsort.h"
#include "runsettings.h"

namespace finder {

struct patnode {
  double score = 0.0;
  std::uint16_t seqnum = 0;  // sequence the candidate was taken from
  std::string oligo;
  patnode* next = nullptr;
  double primarykey() const { return score; }
  std::uint16_t secondarykey() const { return seqnum; }
};

// The candidate list: headpat, then the candidates newest first, then endpat.
struct candidatelist {
  patnode headpat;
  patnode endpat;
  patnode* seekpat = nullptr;
  long mycounter = 0;
  std::deque<patnode> pool;  // owns the records; addresses stay stable
  candidatelist() {
    endpat.score = mokaru::endscore;
    headpat.next = &endpat;
  }
  candidatelist(const candidatelist&) = delete;
  candidatelist& operator=(const candidatelist&) = delete;
};

// The windows of one sequence packed two bits per letter (A 0, C 1, G 2, T 3,
// first letter most significant); `bad` has the low bit of a letter's pair set
// where the window holds a character other than A, C, G, T, which never equals
// a letter of a candidate.
struct packedwindows {
  std::vector<std::uint32_t> code;
  std::vector<std::uint32_t> bad;
};

struct countresult {
  int support = 0;
  long long total = 0;  // windows counted as occurrences
};

// Which index a search builds: `scan` none (every window is compared),
// `full` the index by oligo code, `seeds` the seed index (which only the
// count by class reads; the ordered count then scans), `cheapest` those that
// cost less than a scan (the full index for the ordered count, and for W 10
// and 12 the seed index for the count by class).
enum class indexchoice { scan, full, seeds, cheapest };

// Everything the search reads and writes besides the candidate list.
struct searchstate {
  const runsettings& settings;
  seqstore& store;
  const freqtables& tables;
  std::vector<packedwindows> windows;  // per sequence, L - W + 1 windows
  std::vector<std::uint8_t> distance;  // mismatches of each window of one sequence

  // For inputs much larger than the neighbourhood of a candidate, the
  // windows within MAXERR mismatches are looked up instead of scanned: an
  // index of the windows of A, C, G, T by oligo code, the code differences of
  // every neighbour, and the windows holding other characters (which only a
  // scan would compare). Both ways find the same windows in the same order.
  bool useindex = false;
  std::vector<std::uint32_t> indexstart;    // 4^W + 1 offsets into indexentries
  std::vector<std::uint64_t> indexentries;  // (sequence << 32) | position
  std::vector<std::uint32_t> neighbours;    // XOR of the code of every neighbour, 0 first
  std::vector<std::uint64_t> oddwindows;    // windows with 1 ... MAXERR other characters
  std::vector<std::uint64_t> hits;          // working list of one candidate

  // The seed index, read by the count by class: a window within e
  // mismatches has its left half within ceil(e / 2) - 1 or its right half
  // within floor(e / 2) (the two radii add up to e - 1), so the windows of A,
  // C, G, T are indexed by the code of their left half and of their right
  // half, and only those whose half is near the candidate's are compared.
  bool useseeds = false;
  int half = 0;                               // letters of a half, W / 2
  std::vector<std::uint32_t> leftstart, rightstart;    // 4^half + 1 offsets
  // Each entry: its window's sequence, a copy flag and the letters of the
  // half the bucket is not keyed by, three bits each (sequence << (3 half +
  // 1) | copy << 3 half | that half spread, see kernels::spreadletters), 8
  // entries of padding after the last. With
  // `copies` (both strands, where a count reads more than 64 buckets of
  // each strand) every window is indexed twice, as it reads (copy 0) and as
  // its reverse complement (copy 1), so that a class's count reads only its
  // candidate's buckets: half as many, of twice the entries.
  std::vector<std::uint32_t> leftentries, rightentries;
  bool copies = false;
  std::vector<std::uint32_t> leftneighbours;   // XOR of every left half within the left radius
  std::vector<std::uint32_t> rightneighbours;  // and right half within the right one, 0 first
  int leftradius = 0;                          // ceil(e / 2) - 1 (-1: no left buckets)
  // The sequences in `runs` runs, run j from sequence runfirst[j]
  // (runfirst[runs] is totseq). A bucket's entries are
  // in sequence order: those of run j start at leftruns[bucket * (runs + 1)
  // + j] (rightruns alike), and the windows with other characters of run j
  // at oddruns[j]. A count can then take the sequences a run at a time.
  int runs = 0;
  std::vector<int> runfirst;
  std::vector<std::uint32_t> leftruns, rightruns, oddruns;
  // Set while the full index of an input that also has the seed index is
  // left to the ordered count, which builds it when it starts.
  bool fullindexlater = false;
  // Classes the last search by class settled by a bound without counting
  // them through every sequence, and those of them stopped between runs.
  long uncounted = 0, stopped = 0;

  // `firstrun`: the entries a bucket holds on average in the first run of
  // the seed index (its runs then grow twofold).
  searchstate(const runsettings& s, seqstore& st, const freqtables& t,
              indexchoice indexes = indexchoice::cheapest, double firstrun = 48.0);
};

// Counts the occurrences of one candidate over all sequences: sets besthere,
// inbestseq and the usedpos flags of its exact occurrences.
countresult countocc(searchstate& st, const std::string& oligo);

// A sequence's tally in one word: the lowest mismatch number so far (from
// bit `Bestat` up; `none` before the first), the windows at that number (from
// `Countat` to `Bestat`) and the windows within MAXERR (below `Countat`).
template <class Word, int Bestat, int Countat>
struct tallyword {
  using word = Word;
  static constexpr std::uint32_t none = 7;
  static constexpr word empty = word{none} << Bestat;
  // The most windows a field holds.
  static constexpr word most = (word{1} << Countat) - 1;
  static std::uint32_t best(word s) { return static_cast<std::uint32_t>(s >> Bestat); }
  static std::uint32_t atbest(word s) {
    return static_cast<std::uint32_t>((s >> Countat) & ((word{1} << (Bestat - Countat)) - 1));
  }
  static std::uint32_t within(word s) { return static_cast<std::uint32_t>(s & most); }
  // The tally after one more window, d mismatches away: without a branch,
  // which the mix of numbers would mispredict.
  static word taken(word cur, std::uint32_t d) {
    const word lower = 0 - static_cast<word>(d < best(cur));
    const word fresh = (word{d} << Bestat) | (word{1} << Countat) | ((cur & most) + 1);
    const word kept = cur + (static_cast<word>(d == best(cur)) << Countat) + 1;
    return (fresh & lower) | (kept & ~lower);
  }
};
// Any sequence; and half the size, for sequences of at most 16,383 windows
// (the tallies of 5,000 sequences then stay in the first-level cache).
using widetally = tallyword<std::uint64_t, 56, 32>;
using narrowtally = tallyword<std::uint32_t, 29, 14>;

// For sequences of at most 4,095 windows: a 12-bit count of the windows at
// each mismatch number 0 ... 4 (every e the finder accepts), so that a taken
// window is one addition (the lowest number and its count are read from the
// fields afterwards). The form the count takes when the sequences fit.
struct counttally {
  using word = std::uint64_t;
  static constexpr std::uint32_t none = 7;
  static constexpr word empty = 0;
  static constexpr word most = 4095;
  // The lowest field in use: its lowest bit's position over 12 (x 43 >> 9
  // divides by 12 exactly below 60).
  static std::uint32_t best(word s) { return s == 0 ? none : (static_cast<std::uint32_t>(std::countr_zero(s)) * 43u) >> 9; }
  static std::uint32_t atbest(word s) { return s == 0 ? 0 : static_cast<std::uint32_t>((s >> (12 * best(s))) & most); }
  static std::uint32_t within(word s) {
    return static_cast<std::uint32_t>((s & most) + ((s >> 12) & most) + ((s >> 24) & most) + ((s >> 36) & most) +
                                      (s >> 48));
  }
  static word taken(word cur, std::uint32_t d) { return cur + (word{1} << (12 * d)); }
};

// Which form a count's tallies take.
enum class tallyform { counts, narrow, wide };

// f(std::type_identity<Tally>{}) with the tally type of `form`.
template <class F>
decltype(auto) withtally(tallyform form, F&& f) {
  switch (form) {
    case tallyform::wide: return f(std::type_identity<widetally>{});
    case tallyform::narrow: return f(std::type_identity<narrowtally>{});
    default: return f(std::type_identity<counttally>{});
  }
}

// Working buffers of one thread's count by class.
struct classcounter {
  // Per sequence, its tally in the form `form`.
  tallyform form = tallyform::wide;
  std::vector<std::uint64_t> widestate;  // the wide or the count form's words
  std::vector<std::uint32_t> narrowstate;
  template <class Tally>
  typename Tally::word* state();
  // Taken windows not yet tallied, as the bucket kernels give them (the
  // sequence above the seed index's half and copy flag, twice the mismatch
  // number below); each count grows it to the entries of the buckets it
  // takes at once, and 16 more.
  std::vector<std::uint32_t> picks;
  // Windows taken at each mismatch number.
  std::uint32_t found[5] = {0, 0, 0, 0, 0};
  // The sequences before this one may hold windows taken since the last
  // reset (each take declares how far it writes; a count stopped after a
  // run wrote none after it).
  std::size_t written = 0;
  // The form asked for, or the next wider one whose fields hold every
  // sequence's windows.
  explicit classcounter(const searchstate& st, tallyform asked = tallyform::counts);
  // Ready for the next class: no window taken.
  void reset();
};

template <>
inline std::uint64_t* classcounter::state<widetally>() {
  return widestate.data();
}
template <>
inline std::uint32_t* classcounter::state<narrowtally>() {
  return narrowstate.data();
}
template <>
inline std::uint64_t* classcounter::state<counttally>() {
  return widestate.data();
}

// The count of a class through an index (full or seed; st must hold one),
// windows taken in any order: each sequence's lowest mismatch number and its
// count do not depend on the order, and the support cut-off is applied
// afterwards in sequence order. Gives the ordered count's support,
// besthere and inbestseq, and `reached` (the first sequence left uncompared,
// totseq when none); total is the number of windows within MAXERR in the
// compared sequences, which is the ordered count's total with -M. Flags
// nothing.
countresult countclass(const searchstate& st, std::uint32_t forward, std::uint32_t backward,
                       classcounter& acc, int* besthere, int* inbestseq, int& reached);

// Enumerates and counts every candidate, scoring those that reach MINREP.
// Without -V the candidates are settled class by class, on `threads` threads
// (one included); the list is the same as the serial one, which -V keeps for
// its lines in enumeration order.
// `bounds` (-1 when it pays, 0 never, 1 always, 2 always with pruning) lets
// the search by class give a candidate that provably cannot be among the T
// reported an upper bound of its score in place of the score: the reported
// candidates, their order and their scores stay those of the serial search.
// With pruning (through the seed index; chosen when bounds pay and the
// index has at least two runs) a class's
// count stops, or never starts, once its bound is below the reported
// ranks: such a class opens one candidate only, and the flags differ with
// it; the list then holds only the candidates that can rank among the T.
void searchmotifs(searchstate& st, candidatelist& list, std::FILE* err, int threads = 1,
                  int bounds = -1);

// The serial enumeration, candidate after candidate.
void searchserial(searchstate& st, candidatelist& list, std::FILE* err);

}  // namespace finder
