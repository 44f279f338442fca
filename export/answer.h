// One answer at a glance: the de novo families and the known factors'
// clusters in one list of sites, ranked together by an E-value each can be
// trusted with, a family and an enriched cluster that describe one site
// given as one row.
#pragma once
#include <string>
#include <vector>

#include "centrality.h"
#include "knownfactors.h"

namespace motifexport {

struct exportresult;

struct answerrow {
  int rank = 0;
  bool denovo = false, known = false;  // what supports it
  int family = -1;   // index in exportresult::motifs, -1 for a known cluster alone
  int cluster = -1;  // index in exportresult::clusters, -1 for a family that matches none enriched
  int best = -1;     // index in exportresult::known of the cluster's best member
  double evalue = 1.0, log10e = 0.0;
  std::string how;   // what the E-value is: "held-out", "fitted", "known", or both combined
  std::string consensus;
  profile columns;   // its logo: the family's matrix, else the best member's
  int sequences = 0, total = 0, controlsequences = 0, controls = 0;  // input and control holding a site
  centrality centred;
  std::string label;                 // the factor family of the site (the cluster's), when known
  std::vector<std::string> names;    // up to three members, enriched ones first
};

// "de novo", "known" or "de novo and known".
std::string supportof(const answerrow& a);
// "AP-1 (bZIP): JUN, FOS, ATF3", or what there is of it.
std::string namesof(const answerrow& a);
// The shares of the input's and the control's sequences holding a site, in percent.
double inputpercent(const answerrow& a);
double controlpercent(const answerrow& a);

// The answer of a result whose families, known table and clusters are made.
// A family's E-value is its held-out one when the test was made, else its
// fitted one; a cluster's is its best member's p-value times the matrices
// tested; a family whose strong matches fall in clusters with a significant
// member is one row with them, with the smallest E-value of those joined
// times their number.
// Clusters enter when their best member is significant.
std::vector<answerrow> makeanswer(const exportresult& r);

}  // namespace motifexport
