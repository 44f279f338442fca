/*
 * Walks the four length lists in step to pick the motifs to advise, then scans the sequences for
 * their best occurrences in parallel. The motifs must already be grouped and measured, and the
 * lists must outlive the result, which points into them.
 */
#include "advice.h"

#include "grouping.h"
#include "threads.h"

namespace adviser {

motifadvice scanadvised(const motifnode& m, long tier, const oligoscan::seqstore& store) {
  motifadvice a;
  a.motif = &m;
  a.tier = tier;
  const int len = static_cast<int>(m.oligo.size());
  a.best = oligoscan::scanbest(
      store, m.oligo, m.stats, [](double percentage) { return percentage > oligoscan::reportedmatch; },
      [&](const oligoscan::occurrence& o) {
        a.occurrences.push_back({o.sequence, o.position, o.reverse, o.percentage, o.strong,
                                 oligoscan::windowletters(o.nuclei, len)});
      });
  return a;
}

advice advise(const motiflists& lists, const oligoscan::seqstore& store, int threads) {
  advice result;
  const motifnode* pointer[4];
  for (int k = 0; k < 4; ++k) pointer[k] = &lists.head[k];
  // Five 6-mers give 2 tiers; one or none gives no tier, so nothing is advised even if the longer
  // lists hold motifs.
  result.tiers = lists.count[0] / 2;
  std::vector<std::pair<const motifnode*, long>> offered;
  for (long r = 0; r < result.tiers; ++r)
    for (int k = 0; k < 4; ++k)
      if (pointer[k]->next->score > 0.0f) {
        pointer[k] = pointer[k]->next;
        if (interesting(*pointer[k])) offered.push_back({pointer[k], r});
      }
  // Sized before the threads start, so each scan fills its own slot and the report order holds
  // whichever finishes first.
  result.motifs.resize(offered.size());
  mokaru::parallelfor(static_cast<int>(offered.size()), threads, [&](int k) {
    result.motifs[k] = scanadvised(*offered[k].first, offered[k].second, store);
  });
  return result;
}

}  // namespace adviser
