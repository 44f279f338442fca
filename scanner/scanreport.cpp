/*
 * Turns the scanner's hits into two text tables, one line per hit in the order the result holds
 * them. Both functions look up a hit's matrix and sequence name by the indices it carries, so the
 * matrices, names and texts passed in must be the lists the scan ran on, in the same order.
 */
#include "scanreport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

#include "oligoletters.h"
#include "textutil.h"

namespace scanner {

namespace {

// The window's letters read on the hit's strand, in upper case.
std::string matched(std::string_view t, const scanhit& h, int width) {
  const std::string s(t.substr(static_cast<std::size_t>(h.start), static_cast<std::size_t>(width)));
  return h.reverse ? oligoscan::revpattern(s) : mokaru::uppercase(s);
}

}  // namespace

std::string tsvtable(const scanresult& r, const std::vector<scanmatrix>& matrices,
                     const std::vector<std::string>& names, const std::vector<std::string_view>& texts) {
  std::string out = "motif_id\tmotif_alt_id\tsequence_name\tstart\tstop\tstrand\tscore\tp-value\tq-value\t"
                    "matched_sequence\n";
  for (const scanhit& h : r.hits) {
    const scanmatrix& m = matrices[h.motif];
    // With a 0-based start of 9 and a width of 8 this prints 10 and 17, both inclusive; bedtable
    // prints 9 and 17 for the same hit.
    out += mokaru::tsvfield(m.id) + "\t" + mokaru::tsvfield(m.name) + "\t" + mokaru::tsvfield(names[h.sequence]) + "\t" +
           std::to_string(h.start + 1) + "\t" + std::to_string(h.start + m.width) + "\t" + (h.reverse ? "-" : "+") +
           "\t" + mokaru::formatted("%.3f", h.score) + "\t" + mokaru::formatted("%.3g", h.pvalue) + "\t" + mokaru::formatted("%.3g", h.qvalue) +
           "\t" + matched(texts[h.sequence], h, m.width) + "\n";
  }
  return out;
}

std::string bedtable(const scanresult& r, const std::vector<scanmatrix>& matrices,
                     const std::vector<std::string>& names) {
  std::string out;
  for (const scanhit& h : r.hits) {
    const scanmatrix& m = matrices[h.motif];
    // A p-value of 1e-4 scores 40, and those below 1e-100 meet the ceiling of 1000. Zero is
    // handled apart, as it has no finite logarithm.
    const double score = h.pvalue > 0 ? std::min(1000.0, std::round(-10.0 * std::log10(h.pvalue))) : 1000.0;
    std::string name = mokaru::tsvfield(m.id);
    // Spaces in the ID become underscores, so that readers splitting BED lines on any white space
    // still find six fields.
    for (char& c : name)
      if (c == ' ') c = '_';
    out += mokaru::tsvfield(names[h.sequence]) + "\t" + std::to_string(h.start) + "\t" + std::to_string(h.start + m.width) +
           "\t" + name + "\t" + std::to_string(static_cast<int>(score)) + "\t" + (h.reverse ? "-" : "+") + "\n";
  }
  return out;
}

}  // namespace scanner
