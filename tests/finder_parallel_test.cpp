// Every fast path of the candidate search against the straightforward
// reference: the plain scan, the index lookup, and the search by class on
// several threads, on seeded random inputs over every W and e, one and both
// strands, -M, and support thresholds from 1 % to 100 %.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

#include "expectedfreq.h"
#include "fastainput.h"
#include "memorytables.h"
#include "motifsearch.h"
#include "referencesearch.h"

using namespace finder;

namespace {

seqstore randomstore(std::mt19937& random, int W) {
  // A small alphabet-skewed input with repeats, so that candidates share
  // classes, cut counts and exact occurrences; some N's and short records.
  std::uniform_int_distribution<int> count(2, 9), length(0, 70), letter(0, 99), coin(0, 3);
  const int n = count(random);
  seqstore st;
  std::vector<std::string> pieces;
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
    st.sequence.push_back(seq);
    st.name.push_back(">s" + std::to_string(i));
    st.lens.push_back(L);
    st.totlen += L;
    st.usedpos.emplace_back(L, 0);
  }
  st.totseq = n;
  st.besthere.assign(n, -1);
  st.inbestseq.assign(n, -1);
  maskseqs(st, W);
  return st;
}

struct fastrun {
  std::vector<reference::candidate> list;  // oldest first
  std::vector<std::vector<char>> usedpos;
};

fastrun runfast(const runsettings& s, const seqstore& input, const freqtables& t, int allowindex, int threads) {
  seqstore st = input;
  searchstate state(s, st, t, allowindex);
  candidatelist list;
  searchmotifs(state, list, stderr, threads);
  fastrun out;
  for (patnode* p = list.headpat.next; p != &list.endpat; p = p->next)
    out.list.insert(out.list.begin(), {p->oligo, p->seqnum, p->score});
  EXPECT_EQ(static_cast<std::size_t>(list.mycounter), out.list.size());
  out.usedpos = st.usedpos;
  return out;
}

bool samebits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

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
            runsettings s;
            s.winlen = W;
            s.MAXERR = e;
            s.reversed = reversed;
            s.onlybestflag = onlybest;
            s.MINREP = std::max(1, static_cast<int>(std::ceil(percent * input.totseq / 100.0)));
            seqstore refstore = input;
            const searchstate refstate(s, refstore, tables, 0);
            const reference::result want = reference::search(refstate);
            const std::string label = "W " + std::to_string(W) + " e " + std::to_string(e) + " S " +
                                      std::to_string(reversed) + " N " + std::to_string(onlybest) +
                                      " R " + std::to_string(percent);
            struct path {
              int allowindex, threads;
            };
            for (const path& p : {path{0, 1}, path{1, 1}, path{2, 1}, path{0, 2}, path{1, 3}, path{2, 2},
                                  path{2, 8}, path{-1, 2}}) {
              const int allowindex = W > 10 && p.allowindex == 1 ? 0 : p.allowindex;
              const fastrun got = runfast(s, input, tables, allowindex, p.threads);
              ASSERT_EQ(got.list.size(), want.list.size()) << label << " index " << p.allowindex
                                                           << " threads " << p.threads;
              for (std::size_t k = 0; k < want.list.size(); ++k) {
                ASSERT_EQ(got.list[k].oligo, want.list[k].oligo) << label << " at " << k;
                ASSERT_EQ(got.list[k].seqnum, want.list[k].seqnum) << label << " at " << k;
                ASSERT_TRUE(samebits(got.list[k].score, want.list[k].score))
                    << label << " index " << p.allowindex << " threads " << p.threads << " at " << k << ": " << got.list[k].score << " vs " << want.list[k].score;
              }
              EXPECT_TRUE(got.usedpos == want.usedpos) << label << " index " << p.allowindex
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

TEST(ParallelSearch, CountsMatchTheReferenceCandidateByCandidate) {
  const freqtables tables = testsupport::uniformtables();
  std::mt19937 random(7);
  for (int W : {6, 8, 10, 12}) {
    const seqstore input = randomstore(random, W);
    runsettings s;
    s.winlen = W;
    s.MAXERR = W == 6 ? 1 : 2;
    s.reversed = 1;
    s.onlybestflag = 0;
    s.MINREP = 1;
    seqstore refstore = input;
    const searchstate refstate(s, refstore, tables, 0);
    const reference::result want = reference::search(refstate);
    for (int allowindex : {0, 1, 2}) {
      seqstore st = input;
      searchstate state(s, st, tables, W > 10 && allowindex == 1 ? 0 : allowindex);
      for (std::size_t k = 0; k < want.list.size(); ++k) {
        const countresult c = countocc(state, want.list[k].oligo);
        EXPECT_EQ(c.support, want.counts[k].support) << W << " " << want.list[k].oligo;
        EXPECT_EQ(c.total, want.counts[k].total) << W << " " << want.list[k].oligo;
      }
    }
  }
}

// The count by class through the full and the seed index, windows in any
// order, against the reference's per-sequence results of every candidate.
TEST(ParallelSearch, TheCountByClassGivesTheReferenceCounts) {
  const freqtables tables = testsupport::uniformtables();
  std::mt19937 random(99);
  const int maxerr[13] = {0, 0, 0, 0, 0, 0, 1, 0, 3, 0, 4, 0, 4};
  for (int W : {6, 8, 10, 12}) {
    for (int e = 0; e <= maxerr[W]; ++e) {
      for (int reversed : {0, 1}) {
        for (int onlybest : {1, 0}) {
          for (double percent : {1.0, 60.0, 100.0}) {
            const seqstore input = randomstore(random, W);
            runsettings s;
            s.winlen = W;
            s.MAXERR = e;
            s.reversed = reversed;
            s.onlybestflag = onlybest;
            s.MINREP = std::max(1, static_cast<int>(std::ceil(percent * input.totseq / 100.0)));
            seqstore refstore = input;
            const searchstate refstate(s, refstore, tables, 0);
            const reference::result want = reference::search(refstate);
            for (int allowindex : {1, 2}) {
              if (W > 10 && allowindex == 1) continue;
              seqstore st = input;
              const searchstate state(s, st, tables, allowindex);
              classcounter acc(state);
              std::vector<int> besthere(st.totseq), inbestseq(st.totseq);
              for (std::size_t k = 0; k < want.list.size(); ++k) {
                const std::string& X = want.list[k].oligo;
                const std::uint32_t forward = detail::oligocode(X);
                const std::uint32_t backward = reversed ? detail::oligocode(reference::reversecomplement(X)) : 0;
                int reached = -1;
                const countresult c = countclass(state, forward, backward, acc, besthere.data(), inbestseq.data(), reached);
                const std::string label = "W " + std::to_string(W) + " e " + std::to_string(e) + " S " +
                                          std::to_string(reversed) + " N " + std::to_string(onlybest) +
                                          " index " + std::to_string(allowindex) + " " + X;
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

TEST(ParallelSearch, TheThreadSettingComesFromTheEnvironment) {
  setenv("MOKARU_THREADS", "3", 1);
  EXPECT_EQ(searchthreads(), 3);
  setenv("MOKARU_THREADS", "0", 1);
  EXPECT_GE(searchthreads(), 1);
  setenv("MOKARU_THREADS", "x", 1);
  EXPECT_GE(searchthreads(), 1);
  unsetenv("MOKARU_THREADS");
  EXPECT_GE(searchthreads(), 1);
}

}  // namespace
