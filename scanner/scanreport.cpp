/*
 * Turns one hit at a time into a line of text for the TSV or BED output and keeps nothing between
 * calls. A hit's start is 0-based: BED takes it as it is, while the TSV row adds 1, so start 4 and
 * width 6 give 4 to 10 in BED and 5 to 10 in TSV.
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

const char tsvheader[] =
    "motif_id\tmotif_alt_id\tsequence_name\tstart\tstop\tstrand\tscore\tp-value\tq-value\tmatched_sequence\n";

std::string tsvrow(const scanhit& h, const scanmatrix& m, const std::string& name, std::string_view text) {
  return mokaru::tsvfield(m.id) + "\t" + mokaru::tsvfield(m.name) + "\t" + mokaru::tsvfield(name) + "\t" +
         std::to_string(h.start + 1) + "\t" + std::to_string(h.start + m.width) + "\t" + (h.reverse ? "-" : "+") +
         "\t" + mokaru::formatted("%.3f", h.score) + "\t" + mokaru::formatted("%.3g", h.pvalue) + "\t" +
         mokaru::formatted("%.3g", h.qvalue) + "\t" + matched(text, h, m.width) + "\n";
}

std::string bedrow(const scanhit& h, const scanmatrix& m, const std::string& name) {
  // A p-value of 0 has no logarithm and takes the cap directly; 1e-4 gives 40, and 1e-100 or less
  // gives 1000.
  const double score = h.pvalue > 0 ? std::min(1000.0, std::round(-10.0 * std::log10(h.pvalue))) : 1000.0;
  std::string id = mokaru::tsvfield(m.id);
  // BED readers may split on blanks as well as tabs.
  for (char& c : id)
    if (c == ' ') c = '_';
  return mokaru::tsvfield(name) + "\t" + std::to_string(h.start) + "\t" + std::to_string(h.start + m.width) + "\t" +
         id + "\t" + std::to_string(static_cast<int>(score)) + "\t" + (h.reverse ? "-" : "+") + "\n";
}

}  // namespace scanner
