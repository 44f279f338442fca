#include "knownclusters.h"

#include <cmath>
#include <map>


namespace motifexport {

std::string shortclass(const std::string& tfclass) {
  const std::size_t open = tfclass.rfind('(');
  if (open != std::string::npos && !tfclass.empty() && tfclass.back() == ')' && open + 2 < tfclass.size())
    return tfclass.substr(open + 1, tfclass.size() - open - 2);
  return tfclass;
}

namespace {

// The most frequent non-empty value of `field` among the members, the first
// of equal counts.
template <class Field>
std::string mostfrequent(const std::vector<int>& members, const std::vector<knownmatrix>& matrices, Field field) {
  std::map<std::string, int> counts;
  std::string best;
  int top = 0;
  for (int k : members) {
    const std::string& v = field(matrices[k]);
    if (v.empty()) continue;
    if (++counts[v] > top) top = counts[v], best = v;
  }
  return best;
}

// A matrix's core: its flanks under half a bit of information trimmed
// (whole when nothing is left), so that weak flanking columns, which
// correlate with anything, do not make two sites one.
profile core(const profile& p) {
  std::size_t from = 0, to = p.size();
  while (from < to && columnbits(p[from]) < 0.5) ++from;
  while (to > from && columnbits(p[to - 1]) < 0.5) --to;
  return to - from >= 4 ? profile(p.begin() + static_cast<std::ptrdiff_t>(from), p.begin() + static_cast<std::ptrdiff_t>(to)) : p;
}

// Whether two cores describe one site: aligned at the clusters' similarity,
// over at least three fifths of the longer (a half-site is not its
// composite).
bool onesite(const profile& a, const profile& b) {
  const factormatch f = bestalignment(a, b);
  return f.similarity >= clustersimilarity &&
         5 * static_cast<std::size_t>(f.overlap) >= 3 * std::max(a.size(), b.size());
}

}  // namespace

std::vector<knowncluster> clusterknown(const std::vector<knownmatrix>& matrices, std::vector<int>& of) {
  std::vector<knowncluster> clusters;
  std::vector<profile> founders;
  of.assign(matrices.size(), -1);
  for (std::size_t k = 0; k < matrices.size(); ++k) {
    const profile p = core(toprofile(matrices[k].rows));
    int into = -1;
    for (std::size_t c = 0; c < founders.size() && into < 0; ++c)
      if (onesite(p, founders[c])) into = static_cast<int>(c);
    if (into < 0) {
      into = static_cast<int>(clusters.size());
      clusters.emplace_back();
      founders.push_back(p);
    }
    clusters[into].members.push_back(static_cast<int>(k));
    of[k] = into;
  }
  for (knowncluster& c : clusters) {
    const std::string family = mostfrequent(c.members, matrices, [](const knownmatrix& m) -> const std::string& { return m.family; });
    const std::string tfclass = mostfrequent(c.members, matrices, [](const knownmatrix& m) -> const std::string& { return m.tfclass; });
    c.label = family.empty() ? tfclass : tfclass.empty() ? family : family + " (" + shortclass(tfclass) + ")";
  }
  return clusters;
}

}  // namespace motifexport
