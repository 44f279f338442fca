#include "answer.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "motifexport.h"

namespace motifexport {

std::string supportof(const answerrow& a) {
  return a.denovo && a.known ? "de novo and known" : a.denovo ? "de novo" : "known";
}

std::string namesof(const answerrow& a) {
  std::string names;
  for (const std::string& n : a.names) names += (names.empty() ? "" : ", ") + n;
  if (a.label.empty()) return names;
  return names.empty() ? a.label : a.label + ": " + names;
}

double inputpercent(const answerrow& a) { return 100.0 * a.sequences / std::max(1, a.total); }
double controlpercent(const answerrow& a) { return 100.0 * a.controlsequences / std::max(1, a.controls); }

namespace {

// Up to three members of a cluster: the enriched ones first (by p-value),
// then `preferred` (a family's matches, best first), then the file's order.
std::vector<std::string> membernames(const exportresult& r, int cluster, const std::vector<int>& clusterof,
                                     const std::vector<std::string>& preferred) {
  std::vector<std::string> names;
  auto add = [&](const std::string& n) {
    if (names.size() < 3 && std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
  };
  for (const knownresult& k : r.known)
    if (clusterof[k.index] == cluster && significant(k)) add(k.name);
  for (const std::string& n : preferred) add(n);
  for (int m : r.clusters[cluster].members)
    for (const knownresult& k : r.known)
      if (k.index == m) add(k.name);
  return names;
}

}  // namespace

std::vector<answerrow> makeanswer(const exportresult& r) {
  const std::vector<int>& clusterof = r.clusterof;
  std::vector<answerrow> rows;
  // Each cluster's best member (the known table is by p-value) and its place.
  std::vector<int> bestof(r.clusters.size(), -1);
  std::map<std::string, int> byid;  // a matrix's first place in the file, by its ID
  for (std::size_t k = 0; k < r.known.size(); ++k) {
    const int c = clusterof[r.known[k].index];
    if (bestof[c] < 0) bestof[c] = static_cast<int>(k);
  }
  for (const knownresult& k : r.known)
    if (!byid.count(k.id) || byid[k.id] > k.index) byid[k.id] = k.index;
  const double tested = static_cast<double>(std::max<std::size_t>(1, r.known.size()));
  // A cluster's E-value: its best member's p-value times the matrices tested.
  auto clustere = [&](int c) { return r.known[bestof[c]].log10p + std::log10(tested); };
  std::vector<char> taken(r.clusters.size(), 0);
  for (std::size_t f = 0; f < r.motifs.size(); ++f) {
    const familyrow& m = r.motifs[f];
    answerrow a;
    a.denovo = true;
    a.family = static_cast<int>(f);
    const bool heldout = m.heldout.tested;
    a.log10e = heldout ? m.heldout.log10e : m.log10e;
    a.how = heldout ? "held-out" : "fitted";
    a.consensus = m.consensus;
    a.columns = motifprofile(m);
    a.sequences = m.strong;
    a.total = static_cast<int>(r.names.size());
    a.controlsequences = m.controlstrong;
    a.controls = r.controlsequences;
    a.centred = m.centred;
    // The clusters of its strong matches, best match first: those with a
    // significant member become one row with it, and the most enriched of
    // them (else the first cluster at all) names it.
    std::vector<int> clusters;
    std::vector<std::string> matched;
    for (const factormatch& x : m.matches)
      if (strongmatch(x) && byid.count(x.id)) {
        const int c = clusterof[byid[x.id]];
        if (std::find(clusters.begin(), clusters.end(), c) == clusters.end()) clusters.push_back(c);
        matched.push_back(x.name);
      }
    int naming = clusters.empty() ? -1 : clusters.front();
    int joined = 0;
    double known = 0.0;
    for (int c : clusters) {
      if (taken[c] || bestof[c] < 0 || !significant(r.known[bestof[c]])) continue;
      const double e = clustere(c);
      // The joined cluster most enriched in the input names the row.
      if (joined == 0 || e < known) naming = c, known = e;
      taken[c] = 1;
      ++joined;
    }
    if (joined > 0) {
      a.known = true;
      a.cluster = naming;
      a.best = bestof[naming];
      a.log10e = std::min(a.log10e, known) + std::log10(static_cast<double>(joined + 1));
      a.how += " and known, the smallest times " + std::to_string(joined + 1);
    }
    if (naming >= 0) {
      a.label = r.clusters[naming].label;
      std::vector<std::string> own;  // its matches in that cluster
      for (const factormatch& x : m.matches)
        if (strongmatch(x) && byid.count(x.id) && clusterof[byid[x.id]] == naming) own.push_back(x.name);
      a.names = membernames(r, naming, clusterof, own);
    }
    rows.push_back(std::move(a));
  }
  for (std::size_t c = 0; c < r.clusters.size(); ++c) {
    if (taken[c] || bestof[c] < 0 || !significant(r.known[bestof[c]])) continue;
    answerrow a;
    a.known = true;
    a.cluster = static_cast<int>(c);
    a.best = bestof[c];
    a.label = r.clusters[c].label;
    a.log10e = clustere(static_cast<int>(c));
    a.how = "known";
    const knownresult& k = r.known[bestof[c]];
    a.consensus = matrixconsensus(k.columns);
    a.columns = k.columns;
    a.sequences = k.sequences;
    a.total = static_cast<int>(r.names.size());
    a.controlsequences = k.controlsequences;
    a.controls = r.knowncontrolsequences;
    a.centred = k.centred;
    a.names = membernames(r, static_cast<int>(c), clusterof, {k.name});
    rows.push_back(std::move(a));
  }
  for (answerrow& a : rows) a.evalue = std::pow(10.0, a.log10e);  // 0 where it underflows: the log stands
  // By E-value (its log, which never underflows), de novo rows first among equals.
  std::stable_sort(rows.begin(), rows.end(), [](const answerrow& x, const answerrow& y) { return x.log10e < y.log10e; });
  for (std::size_t k = 0; k < rows.size(); ++k) rows[k].rank = static_cast<int>(k + 1);
  return rows;
}

}  // namespace motifexport
