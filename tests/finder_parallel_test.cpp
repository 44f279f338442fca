// Every fast path of the candidate search against the straightforward
// reference: the plain scan, the index lookup, and the search by class on
// several threads, on seeded random inputs over every W and e, one and both
// strands, -M, and support thresholds from 1 % to 100 %.
#include <gtest/gtest.h>

#include <tuple>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <random>

#include "expectedfreq.h"
#include "fastainput.h"
#include "kernels.h"
#include "memorytables.h"
#include "motifsearch.h"
#include "referencesearch.h"
#include "threads.h"

using namespace finder;

namespace {

seqstore randomstore(std::mt19937& random, int W) {
  // A small alphabet-skewed input with repeats, so that candidates share
  // classes, cut counts and exact occurrences; some N's and short records.
  std::uniform_int_distribution<int> count(2, 9), length(0, 70), letter(0, 99), coin(0, 3);
  const int n = count(random);
  std::vector<std::string> sequences, pieces;
  for (int i = 0; i < n; ++i) {
    std::string seq;
    const int L = length(random);
    while (static_cast<int>(seq.size()) < L) {
      if (!pieces.empty() && coin(random) == 0) {
        seq += pieces[random() % pieces.size()];
        continue;
      }
      const int v = letter(random);
      seq += v < 35 ? 'A' : v < 50 ? 'C' : v < 65 ? 'G' : v < 98 ? 'T' : 'N';
    }
    seq.resize(L);
    if (L >= W) pieces.push_back(seq.substr(random() % (L - W + 1), W));
    sequences.push_back(seq);
  }
  return testsupport::storeof(sequences, W);
}

const char* indexname(indexchoice c) {
  switch (c) {
    case indexchoice::scan: return "scan";
    case indexchoice::full: return "full";
    case indexchoice::seeds: return "seeds";
    default: return "cheapest";
  }
}

struct fastrun {
  std::vector<reference::candidate> list;  // oldest first
  std::vector<std::vector<char>> usedpos;
  long uncounted = 0;  // classes settled by a bound without a whole count
  long stopped = 0;    // of them, those stopped between runs
};

fastrun runfast(const runsettings& s, const seqstore& input, const freqtables& t, indexchoice indexes, int threads,
                int bounds = -1, double firstrun = 48.0) {
  seqstore st = input;
  searchstate state(s, st, t, indexes, firstrun);
  candidatelist list;
  if (threads == 0)
    searchserial(state, list, stderr);  // the serial search, candidate after candidate
  else
    searchmotifs(state, list, stderr, threads, bounds);
  fastrun out;
  for (patnode* p = list.headpat.next; p != &list.endpat; p = p->next)
    out.list.push_back({p->oligo, p->seqnum, p->score});
  std::reverse(out.list.begin(), out.list.end());
  EXPECT_EQ(static_cast<std::size_t>(list.mycounter), out.list.size());
  out.usedpos = st.usedpos;
  out.uncounted = state.uncounted;
  out.stopped = state.stopped;
  return out;
}

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// MINREP for a support threshold of `percent` of the sequences.
int supportof(double percent, int totseq) {
  return std::max(1, static_cast<int>(std::ceil(percent * totseq / 100.0)));
}

// The reference's result on its own copy of the input.
reference::result referenceof(const runsettings& s, const seqstore& input, const freqtables& tables) {
  seqstore refstore = input;
  const searchstate refstate(s, refstore, tables, indexchoice::scan);
  return reference::search(refstate);
}

// The candidates the ranking reports from a list given oldest first: sorted
// by score, then by sequence (both descending), newest first among equals;
// at most T, only positive scores.
std::vector<reference::candidate> reported(const std::vector<reference::candidate>& oldestfirst, int T) {
  std::vector<reference::candidate> list(oldestfirst.rbegin(), oldestfirst.rend());
  std::stable_sort(list.begin(), list.end(), [](const reference::candidate& a, const reference::candidate& b) {
    return a.score != b.score ? a.score > b.score : a.seqnum > b.seqnum;
  });
  std::vector<reference::candidate> out;
  for (const reference::candidate& c : list) {
    if (!(c.score > 0) || static_cast<int>(out.size()) >= T) break;
    out.push_back(c);
  }
  return out;
}

// The candidates a list reports against those wanted: the same, in the same
// order, with the same scores to the last bit.
void expectreported(const std::vector<reference::candidate>& list, const std::vector<reference::candidate>& wanted,
                    int T, const std::string& label) {
  const std::vector<reference::candidate> gotten = reported(list, T);
  ASSERT_EQ(gotten.size(), wanted.size()) << label;
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    EXPECT_EQ(gotten[k].oligo, wanted[k].oligo) << label << " rank " << k;
    EXPECT_EQ(gotten[k].seqnum, wanted[k].seqnum) << label << " rank " << k;
    EXPECT_TRUE(samebits(gotten[k].score, wanted[k].score)) << label << " rank " << k;
  }
}

TEST(ParallelSearch, EveryPathGivesTheReferenceListBitForBit) {
  const freqtables tables = testsupport::skewedtables();
  std::mt19937 random(20261222);
  const int maxerr[13] = {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 4, 0, 4};
  int cases = 0;
  for (int W : {6, 8, 10, 12}) {
    for (int e = 0; e <= maxerr[W]; ++e) {
      for (int reversed : {0, 1}) {
        for (int onlybest : {1, 0}) {
          for (double percent : {1.0, 30.0, 50.0, 100.0}) {
            const seqstore input = randomstore(random, W);
            const runsettings s =
                testsupport::searchsettings(W, e, supportof(percent, input.totseq), reversed, onlybest);
            const reference::result want = referenceof(s, input, tables);
            const std::string label = "W " + std::to_string(W) + " e " + std::to_string(e) + " S " +
                                      std::to_string(reversed) + " N " + std::to_string(onlybest) +
                                      " R " + std::to_string(percent);
            struct path {
              indexchoice indexes;
              int threads;
            };
            const indexchoice scan = indexchoice::scan, full = indexchoice::full, seeds = indexchoice::seeds,
                              cheapest = indexchoice::cheapest;
            for (const path& p : {path{scan, 0}, path{full, 0}, path{seeds, 0}, path{scan, 1}, path{full, 1},
                                  path{seeds, 1}, path{scan, 2}, path{full, 3}, path{seeds, 2}, path{seeds, 8},
                                  path{cheapest, 2}, path{cheapest, 1}}) {
              const indexchoice indexes = W > 10 && p.indexes == full ? scan : p.indexes;
              const fastrun got = runfast(s, input, tables, indexes, p.threads);
              ASSERT_EQ(got.list.size(), want.list.size()) << label << " index " << indexname(p.indexes)
                                                           << " threads " << p.threads;
              for (std::size_t k = 0; k < want.list.size(); ++k) {
                ASSERT_EQ(got.list[k].oligo, want.list[k].oligo) << label << " at " << k;
                ASSERT_EQ(got.list[k].seqnum, want.list[k].seqnum) << label << " at " << k;
                ASSERT_TRUE(samebits(got.list[k].score, want.list[k].score))
                    << label << " index " << indexname(p.indexes) << " threads " << p.threads << " at " << k << ": " << got.list[k].score << " vs " << want.list[k].score;
              }
              EXPECT_TRUE(got.usedpos == want.usedpos) << label << " index " << indexname(p.indexes)
                                                       << " threads " << p.threads;
            }
            ++cases;
          }
        }
      }
    }
  }
  EXPECT_EQ(cases, (2 + 4 + 5 + 5) * 2 * 2 * 4);
}

// On an input large enough for the automatic choice to build the seed index
// (W 10 and 12), the count by class takes it without the ordered entries and
// the ordered count builds the full index (W 10) only when it starts: both
// give the plain scan's list, itself the reference's above.
TEST(ParallelSearch, TheAutomaticChoiceOnALargeInputGivesTheScansList) {
  const freqtables tables = testsupport::skewedtables();
  std::mt19937 random(11);
  for (const auto& [W, e, reversed] : {std::tuple{10, 3, 1}, std::tuple{12, 4, 0}}) {
    seqstore input;
    while (input.totlen < 34000) {
      const seqstore part = randomstore(random, W);
      for (int i = 0; i < part.totseq; ++i) {
        input.sequence.push_back(part.sequence[i]);
        input.name.push_back(">s" + std::to_string(input.totseq));
        input.lens.push_back(part.lens[i]);
        input.usedpos.push_back(part.usedpos[i]);
        input.totlen += part.lens[i];
        ++input.totseq;
      }
    }
    input.besthere.assign(input.totseq, -1);
    input.inbestseq.assign(input.totseq, -1);
    const runsettings s = testsupport::searchsettings(W, e, supportof(20.0, input.totseq), reversed, 1);
    seqstore probe = input;
    const searchstate automatic(s, probe, tables);
    ASSERT_TRUE(automatic.useseeds) << W;
    EXPECT_FALSE(automatic.useindex);
    const fastrun want = runfast(s, input, tables, indexchoice::scan, 0);
    for (int threads : {0, 1, 2, 4}) {
      const fastrun got = runfast(s, input, tables, indexchoice::cheapest, threads, 0);  // every score exact
      ASSERT_EQ(got.list.size(), want.list.size()) << W << " threads " << threads;
      for (std::size_t k = 0; k < want.list.size(); ++k) {
        ASSERT_EQ(got.list[k].oligo, want.list[k].oligo) << W << " at " << k;
        ASSERT_EQ(got.list[k].seqnum, want.list[k].seqnum) << W << " at " << k;
        ASSERT_TRUE(samebits(got.list[k].score, want.list[k].score)) << W << " threads " << threads << " at " << k;
      }
      EXPECT_TRUE(got.usedpos == want.usedpos) << W << " threads " << threads;
    }
    // With the bounds the automatic choice takes and with pruning asked
    // for, at 1 to 4 threads and T 1 to 10: the reported candidates and
    // scores to the last bit.
    for (int T : {1, 10}) {
      runsettings ranked = s;
      ranked.topcount = T;
      const std::vector<reference::candidate> wanted = reported(want.list, T);
      for (int bounds : {-1, 2})
        for (int threads : {1, 2, 4}) {
          const fastrun got = runfast(ranked, input, tables, indexchoice::cheapest, threads, bounds);
          ASSERT_NO_FATAL_FAILURE(
              expectreported(got.list, wanted, T, std::to_string(W) + " T " + std::to_string(T)));
        }
    }
  }
}

// A RAII choice of the count's kernels, the processor's best restored after.
struct kernelchoice {
  explicit kernelchoice(const kernels::kernelset& k) { kernels::use(k); }
  ~kernelchoice() { kernels::use(*kernels::available().back()); }
};

TEST(ParallelSearch, CountsMatchTheReferenceCandidateByCandidate) {
  const freqtables tables = testsupport::uniformtables();
  for (const kernels::kernelset* kernel : kernels::available()) {
    const kernelchoice chosen(*kernel);
    SCOPED_TRACE(kernel->name);
    std::mt19937 random(7);
    for (int W : {6, 8, 10, 12}) {
      const seqstore input = randomstore(random, W);
      const runsettings s = testsupport::searchsettings(W, W == 6 ? 1 : 2, 1, W % 4 == 0, 0);
      const reference::result want = referenceof(s, input, tables);
      for (indexchoice indexes : {indexchoice::scan, indexchoice::full, indexchoice::seeds}) {
        seqstore st = input;
        searchstate state(s, st, tables, W > 10 && indexes == indexchoice::full ? indexchoice::scan : indexes);
        for (std::size_t k = 0; k < want.list.size(); ++k) {
          const countresult c = countocc(state, want.list[k].oligo);
          EXPECT_EQ(c.support, want.counts[k].support) << W << " " << want.list[k].oligo;
          EXPECT_EQ(c.total, want.counts[k].total) << W << " " << want.list[k].oligo;
        }
      }
    }
  }
}


// Scoring through bounds: the same list and flags, and the same reported
// candidates with the same scores, for every T; the candidates not scored
// exactly rank below the reported ones. With pruning, the same reported
// candidates.
TEST(ParallelSearch, ScoringThroughBoundsReportsTheReferenceCandidates) {
  const freqtables tables = testsupport::skewedtables();
  std::mt19937 random(314);
  const int maxerr[13] = {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 4, 0, 4};
  int bounded = 0;  // candidates that kept a bound in place of the score
  for (int W : {6, 8, 10, 12}) {
    for (int e = 0; e <= maxerr[W]; ++e) {
      for (int reversed : {0, 1}) {
        for (int onlybest : {1, 0}) {
          for (int T : {1, 3, 10}) {
            // At W 12 (a transform over 16.7 million oligos per run) a few
            // cases only.
            const int code = e * 1000 + reversed * 100 + onlybest * 10 + T;
            if (W == 12 && code != 4113 && code != 2001 && code != 3110) continue;
            const seqstore input = randomstore(random, W);
            runsettings s = testsupport::searchsettings(W, e, std::max(1, input.totseq / (T == 3 ? 2 : 5)),
                                                        reversed, onlybest);
            s.topcount = T;
            const reference::result want = referenceof(s, input, tables);
            const std::vector<reference::candidate> wanted = reported(want.list, T);
            const std::string label = "W " + std::to_string(W) + " e " + std::to_string(e) + " S " +
                                      std::to_string(reversed) + " N " + std::to_string(onlybest) +
                                      " T " + std::to_string(T);
            for (indexchoice indexes : {indexchoice::scan, indexchoice::full, indexchoice::seeds}) {
             // Through the seed index with pruning too, whose list keeps
             // fewer of the candidates never reported.
             for (int bounds : {1, 2}) {
              if (W > 10 && indexes == indexchoice::full) continue;
              if (bounds == 2 && indexes != indexchoice::seeds) continue;
              const fastrun got = runfast(s, input, tables, indexes, 2 + static_cast<int>(indexes), bounds);
              if (bounds == 1) {
                ASSERT_EQ(got.list.size(), want.list.size()) << label;
                for (std::size_t k = 0; k < want.list.size(); ++k) {
                  ASSERT_EQ(got.list[k].oligo, want.list[k].oligo) << label;
                  ASSERT_EQ(got.list[k].seqnum, want.list[k].seqnum) << label;
                  if (!samebits(got.list[k].score, want.list[k].score)) ++bounded;
                }
                EXPECT_TRUE(got.usedpos == want.usedpos) << label;
              }
              ASSERT_NO_FATAL_FAILURE(
                  expectreported(got.list, wanted, T, label + " index " + indexname(indexes)));
             }
            }
          }
        }
      }
    }
  }
  EXPECT_GT(bounded, 1000);
}

// Pruning on an input like a real one: letters drawn as the background
// draws them, a site planted with up to two changes in every third
// sequence. Most classes are settled by their bounds, and the reported
// candidates and scores are those of the search that counts every class
// (whose reported ones are the serial search's above) to the last bit at 1 and 3
// threads, one and both strands, with and without -M, T 1, 10 and 300 (where
// many classes are counted and some stop between runs).
TEST(ParallelSearch, PruningReportsTheExactSearchsCandidates) {
  const freqtables tables = testsupport::uniformtables();
  std::mt19937 random(2027);
  const std::string site = "TTGACGTCAGTA";
  std::vector<std::string> sequences;
  for (int i = 0; i < 200; ++i) {
    std::string seq;
    for (int k = 0; k < 100; ++k) seq += "ACGT"[random() % 4];
    if (i % 3 == 0) {
      std::string planted = site;
      for (int c = static_cast<int>(random() % 3); c > 0; --c) planted[random() % planted.size()] = "ACGT"[random() % 4];
      seq.replace(random() % (seq.size() - planted.size()), planted.size(), planted);
    }
    sequences.push_back(seq);
  }
  long stopped = 0;
  for (const auto& [W, e] : {std::pair{10, 3}, std::pair{12, 4}}) {
    const seqstore masked = testsupport::storeof(sequences, W);
    for (int reversed : {0, 1}) {
      for (int onlybest : {1, 0}) {
        // At W 12 (two transforms over 16.7 million oligos per run) one case.
        if (W == 12 && (reversed == 0 || onlybest == 0)) continue;
        const runsettings s = testsupport::searchsettings(W, e, supportof(30.0, masked.totseq), reversed, onlybest);
        for (int T : {1, 10, 300}) {
          runsettings ranked = s;
          ranked.topcount = T;
          const fastrun want = runfast(ranked, masked, tables, indexchoice::seeds, 4, 1);
          const std::vector<reference::candidate> wanted = reported(want.list, T);
          const std::string label = "W " + std::to_string(W) + " S " + std::to_string(reversed) + " N " +
                                    std::to_string(onlybest) + " T " + std::to_string(T);
          ASSERT_EQ(static_cast<int>(wanted.size()), T) << label;
          for (int threads : {1, 3}) {
            // Runs from a 32nd of the windows on, as a large input has them.
            const fastrun got = runfast(ranked, masked, tables, indexchoice::seeds, threads, -1, 1.0);
            EXPECT_GT(got.uncounted, static_cast<long>(want.list.size() / 2)) << label;
            stopped += got.stopped;
            ASSERT_NO_FATAL_FAILURE(expectreported(got.list, wanted, T, label));
          }
        }
      }
    }
  }
  EXPECT_GT(stopped, 0);
}

// The count by class through the full and the seed index, windows in any
// order, against the reference's per-sequence results of every candidate.
TEST(ParallelSearch, TheCountByClassGivesTheReferenceCounts) {
  const freqtables tables = testsupport::uniformtables();
  for (const kernels::kernelset* kernel : kernels::available()) {
    const kernelchoice chosen(*kernel);
    SCOPED_TRACE(kernel->name);
    std::mt19937 random(99);
    const int maxerr[13] = {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 4, 0, 4};
    for (int W : {6, 8, 10, 12}) {
      for (int e = 0; e <= maxerr[W]; ++e) {
        for (int reversed : {0, 1}) {
          for (int onlybest : {1, 0}) {
            for (double percent : {1.0, 60.0, 100.0}) {
              const seqstore input = randomstore(random, W);
              const runsettings s =
                testsupport::searchsettings(W, e, supportof(percent, input.totseq), reversed, onlybest);
              const reference::result want = referenceof(s, input, tables);
              for (indexchoice indexes : {indexchoice::full, indexchoice::seeds}) {
                if (W > 10 && indexes == indexchoice::full) continue;
                seqstore st = input;
                const searchstate state(s, st, tables, indexes);
                ASSERT_EQ(classcounter(state).form, tallyform::counts);
                for (tallyform form : {tallyform::counts, tallyform::narrow, tallyform::wide}) {
                classcounter acc(state, form);
                ASSERT_EQ(acc.form, form);
                std::vector<int> besthere(st.totseq), inbestseq(st.totseq);
                for (std::size_t k = 0; k < want.list.size(); ++k) {
                  const std::string& X = want.list[k].oligo;
                  const std::uint32_t forward = detail::oligocode(X);
                  const std::uint32_t backward = reversed ? detail::oligocode(reference::reversecomplement(X)) : 0;
                  int reached = -1;
                  const countresult c = countclass(state, forward, backward, acc, besthere.data(), inbestseq.data(), reached);
                  const std::string label = "W " + std::to_string(W) + " e " + std::to_string(e) + " S " +
                                            std::to_string(reversed) + " N " + std::to_string(onlybest) +
                                            " index " + indexname(indexes) + " form " + std::to_string(static_cast<int>(form)) + " " + X;
                  ASSERT_EQ(c.support, want.counts[k].support) << label;
                  ASSERT_EQ(reached, want.reached[k]) << label;
                  ASSERT_EQ(besthere, want.besthere[k]) << label;
                  ASSERT_EQ(inbestseq, want.inbestseq[k]) << label;
                  if (!onlybest) {
                    ASSERT_EQ(c.total, want.counts[k].total) << label;
                  }
                }
                }
              }
            }
          }
        }
      }
    }
  }
}

// A sequence's tally, window after window, against plain counting: in every
// form, up to the most windows a field holds.
template <class Tally>
void expecttallies(std::mt19937& random, std::size_t windows) {
  std::uniform_int_distribution<std::uint32_t> number(0, 4);
  typename Tally::word word = Tally::empty;
  std::uint32_t best = Tally::none, atbest = 0;
  for (std::size_t k = 0; k < windows; ++k) {
    // Mostly far windows, so that the count at the best number grows long too.
    const std::uint32_t d = k % 97 == 0 ? number(random) : 4;
    word = Tally::taken(word, d);
    if (d < best) {
      best = d;
      atbest = 0;
    }
    atbest += d == best;
    ASSERT_EQ(Tally::best(word), best) << k;
    ASSERT_EQ(Tally::atbest(word), atbest) << k;
    ASSERT_EQ(Tally::within(word), k + 1) << k;
  }
}

TEST(ParallelSearch, TalliesCountEveryWindowTheirFieldsHold) {
  std::mt19937 random(5);
  for (int round = 0; round < 3; ++round) {
    expecttallies<counttally>(random, counttally::most);
    expecttallies<narrowtally>(random, narrowtally::most);
    expecttallies<widetally>(random, 100000);
  }
  // A sequence longer than a form holds makes the count take the next wider
  // one, which counts all its windows.
  const freqtables tables = testsupport::uniformtables();
  for (auto [most, form] : {std::pair{counttally::most, tallyform::narrow},
                            std::pair{static_cast<counttally::word>(narrowtally::most), tallyform::wide}}) {
    seqstore input = testsupport::storeof({std::string(most + 12, 'A'), "ACGTACGTACGTAC"}, 12);
    const runsettings s = testsupport::searchsettings(12, 4, 1, 1, 1);
    const searchstate state(s, input, tables, indexchoice::seeds);
    classcounter acc(state);
    EXPECT_EQ(acc.form, form);
    std::vector<int> besthere(input.totseq), inbestseq(input.totseq);
    int reached = -1;
    const std::uint32_t poly = detail::oligocode("AAAAAAAAAAAA"), polyrc = detail::oligocode("TTTTTTTTTTTT");
    const countresult c = countclass(state, poly, polyrc, acc, besthere.data(), inbestseq.data(), reached);
    EXPECT_EQ(c.support, 1);
    EXPECT_EQ(besthere[0], 0);
    EXPECT_EQ(inbestseq[0], static_cast<int>(most + 1));
  }
}

TEST(ParallelSearch, TheThreadSettingComesFromTheEnvironment) {
  setenv("MOKARU_THREADS", "3", 1);
  EXPECT_EQ(mokaru::threadcount(), 3);
  setenv("MOKARU_THREADS", "0", 1);
  EXPECT_GE(mokaru::threadcount(), 1);
  setenv("MOKARU_THREADS", "x", 1);
  EXPECT_GE(mokaru::threadcount(), 1);
  unsetenv("MOKARU_THREADS");
  EXPECT_GE(mokaru::threadcount(), 1);
}

TEST(ParallelSearch, TheParallelLoopTakesEveryIndexOnce) {
  for (int threads : {1, 4, 50}) {
    std::vector<std::atomic<int>> taken(37);
    mokaru::parallelfor(37, threads, [&](int k) { ++taken[k]; });
    for (const auto& t : taken) EXPECT_EQ(t.load(), 1) << threads;
  }
  mokaru::parallelfor(0, 4, [](int) { FAIL(); });
}

// Each kernel set against a letter-by-letter count, on random lists of
// bucket pieces and sequences of every length around the vector width.
TEST(Kernels, EverySetGivesTheStraightforwardNumbers) {
  std::mt19937 random(8);
  // Letters that differ or are flagged as other characters.
  auto letters = [](std::uint32_t a, std::uint32_t b, std::uint32_t low, std::uint32_t flagged = 0) {
    std::uint32_t d = 0;
    for (int j = 0; j < 16; ++j)
      if ((low >> (2 * j)) & 1u)
        d += ((a >> (2 * j)) & 3u) != ((b >> (2 * j)) & 3u) || ((flagged >> (2 * j)) & 1u);
    return d;
  };
  for (int round = 0; round < 400; ++round) {
    const int W = 6 + 2 * static_cast<int>(random() % 4), h = W / 2;
    const std::uint32_t mask = (1u << (2 * W)) - 1, low = 0x55555555u & mask;
    const std::uint32_t halfmask = (1u << (2 * h)) - 1;
    const std::uint32_t leftlow = low & ~halfmask, rightlow = low & halfmask;
    const std::uint32_t mine = random() & mask, other = random() & mask;
    const kernels::bucketstrand strand = static_cast<kernels::bucketstrand>(random() % 4);
    const std::uint32_t e = random() % 5, leftfar = random() % 3;
    // Up to a dozen pieces of left and right buckets: a piece's entries share
    // its half `key` and hold the sequence, the copy flag (with both
    // strands) and the other half, three bits a letter.
    std::vector<std::vector<std::uint32_t>> entries(random() % 13);
    std::vector<kernels::bucketpiece> pieces;
    std::vector<std::uint32_t> wantpicks;
    std::size_t total = 0;
    for (std::vector<std::uint32_t>& piece : entries) {
      const std::uint32_t n = 1 + random() % 41, key = random() & halfmask, known = random() % 3;
      const bool right = random() % 2;
      piece.resize(n + 8);
      for (std::uint32_t k = 0; k < n + 8; ++k) {
        const std::uint32_t half = random() & halfmask, sequence = random() % 5000;
        const bool copy = strand == kernels::bucketstrand::both && random() % 2;
        piece[k] = sequence << (3 * h + 1) | static_cast<std::uint32_t>(copy) << (3 * h) | kernels::spreadletters(half, h);
        if (k >= n) continue;
        const std::uint32_t code = right ? half << (2 * h) | key : key << (2 * h) | half;
        const std::uint32_t other_half = letters(code, mine, right ? leftlow : rightlow), d = known + other_half;
        const std::uint32_t dother = letters(code, other, low);
        // Left to the candidate's own entries: a reverse complement's bucket's
        // windows, or a copy, near the candidate as they read.
        const bool left = strand == kernels::bucketstrand::second || copy;
        const bool lowered = strand == kernels::bucketstrand::mine || (strand == kernels::bucketstrand::both && !copy);
        if (d <= e && (!right || other_half >= leftfar) && !(left && dother <= e))
          wantpicks.push_back(sequence << (3 * h + 1) | 2 * (lowered ? std::min(d, dother) : d));
      }
      pieces.push_back({piece.data(), n, known, key, right});
      total += n;
    }
    // One sequence's windows, some with other characters.
    const std::uint32_t n = random() % 41;
    const bool both = random() % 2;
    std::vector<std::uint32_t> codes(n + 8), bad(n + 8);
    std::vector<std::uint8_t> wantcounts(n);
    for (std::uint32_t k = 0; k < n + 8; ++k) {
      codes[k] = random() & mask;
      bad[k] = random() % 5 == 0 ? (1u << (2 * (random() % W))) : 0u;
      if (k >= n) continue;
      const std::uint32_t df = letters(codes[k], mine, low, bad[k]), dr = letters(codes[k], other, low, bad[k]);
      wantcounts[k] = static_cast<std::uint8_t>(both ? std::min(df, dr) : df);
    }
    for (const kernels::kernelset* k : kernels::available()) {
      std::vector<std::uint32_t> picks(total + 16);
      const std::uint32_t count =
          k->bucketpicks(pieces.data(), pieces.size(), h, mine, e, leftfar, strand, other, low, picks.data());
      picks.resize(count);
      EXPECT_EQ(picks, wantpicks) << k->name << " round " << round;
      std::vector<std::uint8_t> counts(n);
      k->mismatchcounts(codes.data(), bad.data(), n, mine, other, both, low, counts.data());
      EXPECT_EQ(counts, wantcounts) << k->name << " round " << round;
    }
  }
}

}  // namespace

namespace {

// A run's tallies summed one sequence and one field at a time.
kernels::tallysum tallysumsreference(const std::vector<std::uint64_t>& state, const std::vector<double>& logof,
                                     const std::vector<double>& loglength) {
  kernels::tallysum want;
  for (std::size_t t = 0; t < state.size(); ++t) {
    int lowest = -1;
    for (int b = 0; b < 5; ++b) {
      const long long windows = static_cast<long long>((state[t] >> (12 * b)) & 4095u);
      want.windows += windows;
      if (lowest < 0 && windows > 0) lowest = b;
    }
    if (lowest < 0) continue;
    const double v = logof[(state[t] >> (12 * lowest)) & 4095u];
    want.logs += v - loglength[t];
    want.magnitude += v + loglength[t];
    ++want.levels[lowest];
  }
  return want;
}

}  // namespace

// Each kernel set's sums of a run's tallies against field-by-field ones:
// sequences without windows, with many at some number, runs of every length
// around the vector widths. The windows and levels exactly, the sums of
// logarithms up to their order.
TEST(Kernels, EverySetSumsTheTalliesOfARun) {
  std::mt19937 random(9);
  std::vector<double> logof(4097);
  for (std::size_t n = 1; n < logof.size(); ++n) logof[n] = std::log(static_cast<double>(n));
  for (int round = 0; round < 300; ++round) {
    const std::size_t n = random() % 40;
    std::vector<std::uint64_t> state(n);
    std::vector<double> loglength(n);
    for (std::size_t t = 0; t < n; ++t) {
      for (int b = 0; b < 5; ++b) {
        const std::uint64_t windows = random() % 3 == 0 ? 0 : (random() % 7 == 0 ? 4095 : random() % 6);
        state[t] |= windows << (12 * b);
      }
      if (random() % 4 == 0) state[t] = 0;
      loglength[t] = std::log(static_cast<double>(12 + random() % 5000));
    }
    const kernels::tallysum want = tallysumsreference(state, logof, loglength);
    for (const kernels::kernelset* k : kernels::available()) {
      kernels::tallysum got;
      k->tallysums(state.data(), logof.data(), loglength.data(), n, got);
      EXPECT_EQ(got.windows, want.windows) << k->name << " round " << round;
      for (int b = 0; b < 5; ++b) EXPECT_EQ(got.levels[b], want.levels[b]) << k->name << " round " << round;
      EXPECT_NEAR(got.logs, want.logs, 1e-9 * (1.0 + want.magnitude)) << k->name << " round " << round;
      EXPECT_NEAR(got.magnitude, want.magnitude, 1e-9 * (1.0 + want.magnitude)) << k->name << " round " << round;
    }
  }
}
