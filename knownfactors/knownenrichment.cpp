/*
 * Tests which known matrices have a site in a larger share of the input sequences than of the
 * control ones. Matrices go through in groups: each group is scanned on the input, the control
 * and, when given, the shuffles, and its hits are reduced to one result per matrix with counts,
 * fold and p-value. Once every group is done, q-values are worked out over the whole list, since
 * each depends on the other p-values. Ranking follows, and centrality comes last because being
 * shown depends on rank.
 */
#include "knownenrichment.h"

#include <algorithm>
#include <limits>
#include <cmath>
#include <numeric>

#include "motifscan.h"
#include "significance.h"
#include "threads.h"

namespace motifexport {

std::vector<double> log10qvalues(const std::vector<double>& log10p) {
  const std::size_t m = log10p.size();
  std::vector<std::size_t> order(m);
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return log10p[a] < log10p[b]; });
  std::vector<double> q(m, 0.0);
  double least = 0.0;  // log10 of 1
  // Walks from the largest p-value down, carrying the least adjusted value so far, so a smaller p
  // never gets a larger q. With p-values 0.01, 0.02 and 0.04 the adjusted values from the top are
  // 0.04, 0.03 and 0.03. Testing before decrementing keeps the unsigned index from wrapping and
  // skips an empty list.
  for (std::size_t r = m; r-- > 0;) {
    least = std::min(least, log10p[order[r]] + std::log10(static_cast<double>(m) / static_cast<double>(r + 1)));
    q[order[r]] = least;
  }
  return q;
}

// Compared in log10, so the bound is about -1.301; a q of exactly 0.05 does not pass.
bool significant(const knownresult& r) { return r.log10q < std::log10(knownsignificant); }

bool shownknown(const knownresult& r, std::size_t rank) { return rank < 10 || significant(r); }

std::vector<knownresult> enrichknown(const std::vector<knownmatrix>& matrices, const std::vector<std::string_view>& input,
                                     const std::vector<std::string_view>& control, const std::array<double, 4>& letters,
                                     bool bothstrands, bool centred, int threads,
                                     const std::vector<std::string_view>* shuffles) {
  std::vector<knownresult> out(matrices.size());
  scanner::scansettings settings;
  settings.pthreshold = knownsitep;
  settings.bothstrands = bothstrands;
  const int n1 = static_cast<int>(input.size()), n2 = static_cast<int>(control.size());
  const int n3 = shuffles != nullptr ? static_cast<int>(shuffles->size()) : 0;
  // The matrices in groups, each sequence coded once a group: what the
  // scan's tables take stays bounded however many matrices the file holds.
  for (std::size_t first = 0, count = 0; first < matrices.size(); first += count) {
    std::vector<scanner::scanmatrix> scanned;
    // A group takes at least one matrix whatever its table size, or count would stay 0 and the
    // outer loop would never advance. The size is tested before adding, so the last matrix may
    // carry the group past the limit.
    for (std::size_t bytes = 0; first + scanned.size() < matrices.size() && (scanned.empty() || bytes < scanner::groupbytes);) {
      const knownmatrix& known = matrices[first + scanned.size()];
      scanned.push_back(scanner::makematrix(known.id, known.name, known.rows, letters, settings));
      bytes += scanner::tablebytes(scanned.back());
    }
    count = scanned.size();
    const scanner::scanresult inside = scanner::scansequences(scanned, input, settings, threads);
    const scanner::scanresult outside = scanner::scansequences(scanned, control, settings, threads);
    const scanner::scanresult shuffled =
        shuffles != nullptr ? scanner::scansequences(scanned, *shuffles, settings, threads) : scanner::scanresult{};
    // The hits of matrix k in the group run from entry k up to, not including, entry k + 1.
    const std::vector<std::size_t> infrom = scanner::hitsbymotif(inside, count),
                                   outfrom = scanner::hitsbymotif(outside, count),
                                   shuffledfrom = scanner::hitsbymotif(shuffled, count);
    // Each g writes only its own slot of out, which was sized beforehand, so the iterations need
    // no lock.
    mokaru::parallelfor(static_cast<int>(count), threads, [&](int g) {
      const knownmatrix& known = matrices[first + static_cast<std::size_t>(g)];
      knownresult& r = out[first + static_cast<std::size_t>(g)];
      const std::size_t k = static_cast<std::size_t>(g);
      r.index = static_cast<int>(first) + g;
      r.id = known.id;
      r.name = known.name;
      r.family = known.family;
      r.tfclass = known.tfclass;
      r.columns = toprofile(known.rows);
      bestsites best(n1);
      std::vector<char> reverse(n1, 0);  // of each sequence's best site, kept as `best` keeps it
      // Minus infinity lets a sequence's first hit set its strand whatever the score; later hits
      // must score strictly higher to replace it.
      std::vector<double> top(n1, -std::numeric_limits<double>::infinity());
      for (std::size_t h = infrom[k]; h < infrom[k + 1]; ++h) {
        const scanner::scanhit& hit = inside.hits[h];
        ++r.sites;
        best.offer(hit.sequence, static_cast<int>(hit.start), hit.score);
        if (hit.score > top[hit.sequence]) top[hit.sequence] = hit.score, reverse[hit.sequence] = hit.reverse;
      }
      best.collect(r.bestof, r.beststarts);
      // Keeps bestreverse parallel to bestof and beststarts: the same position in all three
      // describes the same site.
      for (int i : r.bestof) r.bestreverse.push_back(reverse[i]);
      r.sequences = static_cast<int>(r.bestof.size());
      r.controlsequences = scanner::sequencesholding(outside, outfrom, k);
      // With sites in 30 of 100 input and 0 of 200 control sequences, this is 0.3 / (0.5 / 200) =
      // 120. An empty set on either side gives 0.
      r.fold = n1 > 0 && n2 > 0 ? (static_cast<double>(r.sequences) / n1) /
                                      (std::max(0.5, static_cast<double>(r.controlsequences)) / n2)
                                : 0.0;
      r.log10p = log10fisherpvalue(r.sequences, n1, r.controlsequences, n2);
      if (shuffles != nullptr) {
        r.shuffledsequences = scanner::sequencesholding(shuffled, shuffledfrom, k);
        // The larger log10 p is the weaker evidence: -8 against the control and -2 against the
        // shuffles leaves -2.
        r.log10p = std::max(r.log10p, log10fisherpvalue(r.sequences, n1, r.shuffledsequences, n3));
      }
    });
  }
  std::vector<double> p;
  for (const knownresult& r : out) p.push_back(r.log10p);
  const std::vector<double> q = log10qvalues(p);
  // Must precede the sort: q is in file order, as out still is here.
  for (std::size_t k = 0; k < out.size(); ++k) out[k].log10q = q[k];
  std::stable_sort(out.begin(), out.end(), [](const knownresult& a, const knownresult& b) { return a.log10p < b.log10p; });
  if (centred) {
    std::vector<int> lengths;
    for (std::string_view t : input) lengths.push_back(static_cast<int>(t.size()));
    for (std::size_t k = 0; k < out.size(); ++k) {
      knownresult& r = out[k];
      if (!shownknown(r, k)) continue;
      std::vector<int> of;
      // Pairs each best site with the length of its own sequence, in the order of beststarts.
      for (int i : r.bestof) of.push_back(lengths[i]);
      r.centred = centralityof(r.beststarts, of, static_cast<int>(r.columns.size()));
    }
  }
  return out;
}

}  // namespace motifexport
