#include "scoring.h"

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
    if (twelve && k > 0) value = value + E[k - 1];
    E[k] = value;
  }
  return E;
}

double scorepat(const searchstate& st, const std::string& oligo, const countresult& counted) {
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
    if (b < 0) continue;
    const double n = inbestseq[t];
    score += std::log(n) - (std::log(static_cast<double>(store.lens[t])) + std::log(E[b]));
  }
  if (!s.onlybestflag) {
    score += std::log(static_cast<double>(counted.total)) -
             (std::log(static_cast<double>(store.totlen)) + std::log(E[s.MAXERR]));
  }
  return score;
}

void rankmotifs(const runsettings& s, int totseq, candidatelist& list, reports& out,
                std::FILE* err) {
  if (list.headpat.next != &list.endpat)
    list.headpat.next = mokaru::mergesrt(list.headpat.next, list.mycounter, &list.endpat);
  int reported = 0;
  for (list.seekpat = list.headpat.next; list.seekpat != &list.endpat;
       list.seekpat = list.seekpat->next) {
    if (!(list.seekpat->score > 0) || reported >= s.topcount) break;
    ++reported;
    writeresult(out, reported, list.seekpat->oligo, list.seekpat->score / totseq, s.MAXERR, err);
  }
}

}  // namespace finder
