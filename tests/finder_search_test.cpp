// The candidate search: the counting rules on small cases, and the indexed
// lookup of neighbouring windows against the plain scan of every window.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "fastainput.h"
#include "freqtables.h"
#include "memorytables.h"
#include "motifsearch.h"
#include "scoring.h"

using namespace finder;

namespace {

TEST(CountOcc, BestMismatchNumberAndTheLoweredLimit) {
  // Windows of s1 within 2 mismatches of ACGTAC: 2, 1, 1 and 2, in this
  // order (N keeps every other window further away).
  const std::vector<std::string> seqs = {"ACCTATNACGTAANTCGTACNAGGTAG", "ACGTAC"};
  const freqtables t = testsupport::uniformtables();
  for (int onlybest : {1, 0}) {
    runsettings s = testsupport::searchsettings(6, 2, 1, 0, onlybest);
    seqstore st = testsupport::storeof(seqs, 6);
    searchstate state(s, st, t, indexchoice::scan);
    countresult r = countocc(state, "ACGTAC");
    EXPECT_EQ(st.besthere[0], 1);
    EXPECT_EQ(st.inbestseq[0], 2);
    EXPECT_EQ(st.besthere[1], 0);
    EXPECT_EQ(r.support, 2);
    // Without -M the last window falls outside the lowered limit of 1.
    EXPECT_EQ(r.total, onlybest ? 3 + 1 : 4 + 1);
  }
}

TEST(CountOcc, ThresholdCutoffAndBothStrands) {
  const freqtables t = testsupport::uniformtables();
  {
    // MINREP = totseq: no occurrence in sequence 0 stops the count at once,
    // so the exact copy in sequence 1 is not flagged.
    runsettings s = testsupport::searchsettings(6, 0, 2);
    seqstore st = testsupport::storeof({"TTTTTTTT", "GATTACAA"}, 6);
    searchstate state(s, st, t, indexchoice::scan);
    countresult r = countocc(state, "GATTAC");
    EXPECT_EQ(r.support, 0);
    EXPECT_EQ(st.usedpos[1][0], 0);
  }
  {
    // With -S the exact reverse complement is an occurrence with 0 mismatches
    // and is flagged; a palindrome's windows count once each.
    runsettings s = testsupport::searchsettings(6, 0, 1, 1);
    seqstore st = testsupport::storeof({"CCGTAATCC", "GAATTCGAATTC"}, 6);
    searchstate state(s, st, t, indexchoice::scan);
    countresult r = countocc(state, "GATTAC");
    EXPECT_EQ(st.besthere[0], 0);
    EXPECT_EQ(st.usedpos[0][2], 1);
    EXPECT_EQ(r.total, 1);
    countresult p = countocc(state, "GAATTC");
    EXPECT_EQ(st.inbestseq[1], 2);
    EXPECT_EQ(p.total, 2);
  }
}

struct searchresult {
  std::vector<std::string> oligos;
  std::vector<double> scores;
  std::vector<std::uint16_t> seqnums;
  std::vector<std::vector<char>> usedpos;
};

searchresult search(const std::vector<std::string>& seqs, const runsettings& s, const freqtables& t,
                    indexchoice indexes, bool& indexed) {
  seqstore st = testsupport::storeof(seqs, s.winlen);
  searchstate state(s, st, t, indexes);
  indexed = state.useindex;
  candidatelist list;
  searchmotifs(state, list, stderr);
  searchresult r;
  for (patnode* p = list.headpat.next; p != &list.endpat; p = p->next) {
    r.oligos.push_back(p->oligo);
    r.scores.push_back(p->score);
    r.seqnums.push_back(p->seqnum);
  }
  r.usedpos = st.usedpos;
  return r;
}

TEST(CountOcc, IndexedLookupFindsExactlyWhatTheScanFinds) {
  const freqtables t = testsupport::uniformtables();
  std::uint64_t state = 2024;
  auto next = [&](int n) {
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<int>((state >> 33) % n);
  };
  const int cases[][2] = {{6, 0}, {6, 1}, {8, 1}, {8, 2}, {8, 3}, {10, 2}, {10, 3}, {10, 4}};
  for (auto [W, e] : cases) {
    for (int variant = 0; variant < 4; ++variant) {
      std::vector<std::string> seqs;
      const char* alphabet = variant == 3 ? "ACGTN" : "ACGT";
      for (int i = 0; i < 12; ++i) {
        std::string s;
        const int L = next(60);
        for (int j = 0; j < L; ++j) s += alphabet[next(variant == 3 ? 5 : 4)];
        if (i % 3 == 0 && L > 20) s.replace(5, W, std::string("GATTACAGATTA").substr(0, W));
        seqs.push_back(s);
      }
      const runsettings s = testsupport::searchsettings(W, e, 1 + next(6), variant & 1, variant & 2 ? 0 : 1);
      bool scanned = true, indexed = false;
      searchresult a = search(seqs, s, t, indexchoice::scan, scanned);
      searchresult b = search(seqs, s, t, indexchoice::full, indexed);
      ASSERT_FALSE(scanned);
      ASSERT_TRUE(indexed);
      EXPECT_EQ(a.oligos, b.oligos) << W << " " << e << " " << variant;
      EXPECT_EQ(a.scores, b.scores) << W << " " << e << " " << variant;
      EXPECT_EQ(a.seqnums, b.seqnums);
      EXPECT_EQ(a.usedpos, b.usedpos);
    }
  }
}

// The first candidates picked through the heap are those the sort puts
// first, in its order: on lists with many ties of score and sequence (which
// keep their list order), for every count asked from none to past the
// list's length.
TEST(Ranking, TheFirstRankedAreTheSortsFirst) {
  std::mt19937 random(5);
  for (int round = 0; round < 200; ++round) {
    const int n = 1 + static_cast<int>(random() % 60);
    std::vector<std::pair<double, std::uint16_t>> keys;
    for (int k = 0; k < n; ++k)
      keys.emplace_back(static_cast<double>(random() % 5) - 1.0, static_cast<std::uint16_t>(random() % 3));
    auto filled = [&](candidatelist& list) {
      for (int k = 0; k < n; ++k) {
        patnode& p = list.pool.emplace_back();
        p.score = keys[k].first;
        p.seqnum = keys[k].second;
        p.oligo = std::to_string(k);
        p.next = list.headpat.next;
        list.headpat.next = &p;
        ++list.mycounter;
      }
    };
    candidatelist sorted;
    filled(sorted);
    sorted.headpat.next = mokaru::mergesrt(sorted.headpat.next, sorted.mycounter, &sorted.endpat);
    for (long most : {0L, 1L, 3L, static_cast<long>(n) - 1, static_cast<long>(n), static_cast<long>(n) + 5}) {
      candidatelist list;
      filled(list);
      std::vector<std::string> got, want;
      for (const patnode* p : firstranked(list, most)) got.push_back(p->oligo);
      for (const patnode* p = sorted.headpat.next; p != &sorted.endpat && static_cast<long>(want.size()) < most;
           p = p->next)
        want.push_back(p->oligo);
      EXPECT_EQ(got, want) << "round " << round << " most " << most;
    }
  }
}

}  // namespace
