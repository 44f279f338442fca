/*
 * Splits the input as the plan says, counts in each tested part the sequences that hold a hit of
 * each matrix read for that part, and turns those counts into a motif's p-value. scanheldout runs
 * first and does all the scanning; its result keeps matrices and counts at the same indices.
 * heldoutof only reads that result, so one scan serves many motifs: it picks at most one matrix a
 * part and sums its counts. heldoutstatus words the outcome once the caller has set the E-value.
 */
#include "heldout.h"

#include <algorithm>
#include <cmath>

#include "families.h"
#include "matrixfiles.h"
#include "motifscan.h"
#include "significance.h"

namespace motifexport {

namespace {

// How many of `set` hold a hit of each matrix.
std::vector<int> holders(const std::vector<scanner::scanmatrix>& matrices, const std::vector<std::string_view>& set,
                         const scanner::scansettings& scan, int threads) {
  const scanner::scanresult hits = scanner::scansequences(matrices, set, scan, threads);
  const std::vector<std::size_t> from = scanner::hitsbymotif(hits, matrices.size());
  std::vector<int> counts(matrices.size(), 0);
  for (std::size_t m = 0; m < matrices.size(); ++m) counts[m] = scanner::sequencesholding(hits, from, m);
  return counts;
}

// Columns that are not flat (a dyad's spacer is): a flat column correlates
// with nothing, so the similarity is taken over the others.
int informative(const profile& p) {
  int n = 0;
  for (const auto& c : p)
    n += *std::max_element(c.begin(), c.end()) - *std::min_element(c.begin(), c.end()) > 1e-6;
  // At least 1, because similarity divides by this count even when every column is flat.
  return std::max(1, n);
}

// Undoes the average over the shorter profile, then divides by the fewer telling columns. With 10
// and 12 columns at 0.6 the sum is 6; if 8 and 12 of them are not flat, the result is 6 / 8 =
// 0.75.
double similarity(const profile& motif, const profile& other) {
  const factormatch f = bestalignment(motif, other);
  const double sum = f.similarity * static_cast<double>(std::min(motif.size(), other.size()));
  return sum / std::min(informative(motif), informative(other));
}

}  // namespace

heldoutscan scanheldout(const mokaru::heldoutplan& plan, const std::vector<std::string_view>& texts,
                        const std::vector<std::string_view>& usercontrol,
                        const std::vector<std::string_view>& ownshuffles, int shuffled,
                        const std::array<double, 4>& letters, bool bothstrands, int threads, std::FILE* err) {
  heldoutscan out;
  heldoutsummary& s = out.summary;
  const int N = static_cast<int>(texts.size()), C = static_cast<int>(usercontrol.size());
  // Later indexing relies on these sizes: 100 texts with 3 shuffles each need exactly 300
  // shuffles. On a mismatch `made` stays false, which heldoutof reports as not tested.
  if (plan.sequences != N || plan.controls != C || shuffled < 1 ||
      ownshuffles.size() != static_cast<std::size_t>(N) * static_cast<std::size_t>(shuffled)) {
    s.why = "not made: the input or the control is not the one the training runs were made from";
    return out;
  }
  const std::vector<int> part = mokaru::partsof(N, plan.design.parts, plan.seed);
  const std::vector<int> cpart = mokaru::controlparts(plan, C, 0);
  scanner::scansettings scan;
  scan.bothstrands = bothstrands;
  scan.pseudocount = 0.001;  // the files' probabilities are rounded to six places
  for (int p = 0; p < plan.design.parts; ++p) {
    // Skipped parts add no entry, so an index into out.parts is not a part number.
    if (!plan.design.tested[p]) continue;
    ++s.tested;
    testedpart t;
    std::vector<std::string_view> mine, own, theirs;
    for (int i = 0; i < N; ++i) {
      if (part[i] != p) continue;
      mine.push_back(texts[i]);
      // Shuffles lie in blocks by sequence: with 3 each, sequence 2 owns entries 6, 7 and 8.
      for (int k = 0; k < shuffled; ++k) own.push_back(ownshuffles[static_cast<std::size_t>(i) * shuffled + k]);
    }
    for (int j = 0; j < C; ++j)
      if (cpart[j] == p) theirs.push_back(usercontrol[j]);
    t.sequences = static_cast<int>(mine.size());
    t.shuffled = static_cast<int>(own.size());
    t.controls = static_cast<int>(theirs.size());
    std::vector<knownmatrix> found;
    // A part with no matrix file, or one that fails to read, is still kept: its sequences stay in
    // the totals, with no matrix to match.
    if (!plan.matrices[p].empty() && readmatrices(plan.matrices[p], found, err)) {
      ++s.searched;
      std::vector<scanner::scanmatrix> matrices;
      for (const knownmatrix& m : found) {
        const profile columns = toprofile(m.rows);
        t.matrices.push_back(columns);
        matrices.push_back(scanner::makematrix(m.id, m.name, columns, letters, scan));
      }
      t.holding = holders(matrices, mine, scan, threads);
      t.shuffledholding = holders(matrices, own, scan, threads);
      if (C > 0) t.controlholding = holders(matrices, theirs, scan, threads);
    }
    s.sequences += t.sequences;
    s.shuffled += t.shuffled;
    s.controls += t.controls;
    out.parts.push_back(std::move(t));
  }
  s.parts = plan.design.parts;
  s.made = true;
  s.method = plan.design.crossvalidation ? std::to_string(plan.design.parts) + "-fold cross-validation"
                                         : "hold-out of half the sequences";
  return out;
}

heldoutvalue heldoutof(const profile& motif, const heldoutscan& scan) {
  heldoutvalue v;
  if (!scan.summary.made || motif.empty()) return v;
  v.tested = true;
  // Follows the controls that fell in tested parts, not the size of the whole control.
  v.twocontrols = scan.summary.controls > 0;
  for (const testedpart& t : scan.parts) {
    v.sequences += t.sequences;
    v.shuffled += t.shuffled;
    v.controls += t.controls;
    int best = -1;
    double closest = familysimilarity;
    for (std::size_t m = 0; m < t.matrices.size(); ++m) {
      const double s = similarity(motif, t.matrices[m]);
      // The first match may equal the threshold; later ones must beat the best so far, so the
      // earliest of equals wins.
      if (s >= closest && (best < 0 || s > closest)) best = static_cast<int>(m), closest = s;
    }
    if (best < 0) continue;
    ++v.found;
    v.holding += t.holding[best];
    v.shuffledholding += t.shuffledholding[best];
    if (!t.controlholding.empty()) v.controlholding += t.controlholding[best];
  }
  v.pvalue = fisherpvalue(v.holding, v.sequences, v.shuffledholding, v.shuffled);
  v.log10p = log10fisherpvalue(v.holding, v.sequences, v.shuffledholding, v.shuffled);
  if (v.twocontrols) {
    const double other = log10fisherpvalue(v.holding, v.sequences, v.controlholding, v.controls);
    // The log nearer zero is the larger p-value: -3 replaces -5. Logs still rank p-values too
    // small for a double.
    if (other > v.log10p) {
      v.log10p = other;
      v.pvalue = fisherpvalue(v.holding, v.sequences, v.controlholding, v.controls);
    }
  }
  return v;
}

const char* heldoutstatus(const heldoutvalue& v) {
  if (!v.tested) return "not tested";
  if (v.evalue <= 0.05) return "significant";
  if (v.evalue <= 1.0) return "suggestive";
  return "not significant";
}

}  // namespace motifexport
