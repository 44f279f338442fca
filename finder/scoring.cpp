/*
 * Turns occurrence counts into sums of log ratios and reports the highest. scorepat weighs the
 * counts in each sequence against the expected frequencies from expectedrow; firstranked picks the
 * leading records of a list that already holds its scores, and rankmotifs writes them until one is
 * not positive.
 */
#include "scoring.h"

#include <algorithm>
#include <cmath>

#include "bothstrands.h"
#include "expectedfreq.h"
#include "listsort.h"
#include "primitives.h"

namespace finder {

std::vector<double> expectedrow(const freqtables& t, const std::string& P, int e, int reversed) {
  const bool twelve = P.size() == 12;
  const std::string RC = reversed ? reversepat(P) : std::string();
  std::vector<double> E(e + 1);
  for (int k = 0; k <= e; ++k) {
    double value = exactfreqs(t, P, k);
    if (reversed) value = value + exactfreqswithcheck(t, RC, k, P);
    // At length 12 the row is a running sum: values 0.1, 0.2, 0.3 for k = 0, 1, 2 become 0.1, 0.3,
    // 0.6. This needs k to rise, so that E[k - 1] is final.
    if (twelve && k > 0) value = value + E[k - 1];
    E[k] = value;
  }
  return E;
}

double scorepat(const searchstate& st, const std::string& oligo, const countresult& counted) {
  // The store's arrays must still hold the counts of this same oligo.
  return scorepat(st, oligo, counted, st.store.besthere.data(), st.store.inbestseq.data());
}

double scorepat(const searchstate& st, const std::string& oligo, const countresult& counted,
                const int* besthere, const int* inbestseq) {
  const runsettings& s = st.settings;
  const seqstore& store = st.store;
  const std::vector<double> E = expectedrow(st.tables, oligo, s.MAXERR, s.reversed);
  double score = 0.0;
  for (int t = 0; t < store.totseq; ++t) {
    const int b = besthere[t];
    // A negative level leaves the sequence out of the score; any other indexes E and so must not
    // exceed MAXERR.
    if (b < 0) continue;
    const double n = inbestseq[t];
    // With n = 2, length 100 and E[b] = 0.01 the term is log 2 - log 1, about 0.69.
    score += std::log(n) - (std::log(static_cast<double>(store.lens[t])) + std::log(E[b]));
  }
  if (!s.onlybestflag) {
    score += std::log(static_cast<double>(counted.total)) -
             (std::log(static_cast<double>(store.totlen)) + std::log(E[s.MAXERR]));
  }
  return score;
}

std::vector<const patnode*> firstranked(candidatelist& list, long most) {
  std::vector<const patnode*> first;
  if (most <= 0 || list.headpat.next == &list.endpat) return first;
  bool numbers = true;
  for (const patnode* p = list.headpat.next; p != &list.endpat; p = p->next) numbers = numbers && !std::isnan(p->score);
  // NaN would break the strict ordering that the heap and std::sort require, so such a list takes
  // the merge sort. That path relinks the list itself, while the heap path leaves its order alone.
  if (most >= list.mycounter || !numbers) {
    list.headpat.next = mokaru::mergesrt(list.headpat.next, list.mycounter, &list.endpat);
    for (const patnode* p = list.headpat.next; p != &list.endpat && static_cast<long>(first.size()) < most; p = p->next)
      first.push_back(p);
    return first;
  }
  // A record with its place in the list, which breaks the ties the sort
  // leaves in list order.
  struct placed {
    const patnode* node;
    long place;
  };
  auto before = [](const placed& a, const placed& b) {
    if (a.node->score != b.node->score) return a.node->score > b.node->score;
    if (a.node->seqnum != b.node->seqnum) return a.node->seqnum > b.node->seqnum;
    return a.place < b.place;
  };
  // The heap's top is the last of those kept.
  std::vector<placed> kept;
  kept.reserve(static_cast<std::size_t>(most));
  long place = 0;
  for (const patnode* p = list.headpat.next; p != &list.endpat; p = p->next, ++place) {
    const placed x{p, place};
    if (static_cast<long>(kept.size()) < most) {
      kept.push_back(x);
      std::push_heap(kept.begin(), kept.end(), before);
    } else if (before(x, kept.front())) {
      // Keeping 2 of the scores 5, 3, 4: the top is 3, 4 ranks before it and takes its place,
      // leaving 5 and 4.
      std::pop_heap(kept.begin(), kept.end(), before);
      kept.back() = x;
      std::push_heap(kept.begin(), kept.end(), before);
    }
  }
  std::sort(kept.begin(), kept.end(), before);
  for (const placed& x : kept) first.push_back(x.node);
  return first;
}

void rankmotifs(const runsettings& s, int totseq, candidatelist& list, reports& out,
                std::FILE* err) {
  int reported = 0;
  for (const patnode* p : firstranked(list, s.topcount)) {
    // Negated so that a NaN score ends the report too.
    if (!(p->score > 0)) break;
    ++reported;
    // Ranking uses the whole score, printing the mean per sequence: 12 over 4 sequences shows as
    // 3.00.
    writeresult(out, reported, p->oligo, p->score / totseq, s.MAXERR, err);
  }
}

}  // namespace finder
