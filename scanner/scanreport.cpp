#include "scanreport.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace scanner {

namespace {

std::string format(const char* pattern, double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, pattern, v);
  return buffer;
}

// Tabs and line ends cannot stand in a field.
std::string field(std::string s) {
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
  return s;
}

std::string matched(std::string_view t, const scanhit& h, int width) {
  std::string s(t.substr(static_cast<std::size_t>(h.start), static_cast<std::size_t>(width)));
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (!h.reverse) return s;
  std::reverse(s.begin(), s.end());
  for (char& c : s) c = c == 'A' ? 'T' : c == 'C' ? 'G' : c == 'G' ? 'C' : c == 'T' ? 'A' : c;
  return s;
}

}  // namespace

std::string tsvtable(const scanresult& r, const std::vector<scanmatrix>& matrices,
                     const std::vector<std::string>& names, const std::vector<std::string_view>& texts) {
  std::string out = "motif_id\tmotif_alt_id\tsequence_name\tstart\tstop\tstrand\tscore\tp-value\tq-value\t"
                    "matched_sequence\n";
  for (const scanhit& h : r.hits) {
    const scanmatrix& m = matrices[h.motif];
    out += field(m.id) + "\t" + field(m.name) + "\t" + field(names[h.sequence]) + "\t" +
           std::to_string(h.start + 1) + "\t" + std::to_string(h.start + m.width) + "\t" + (h.reverse ? "-" : "+") +
           "\t" + format("%.3f", h.score) + "\t" + format("%.3g", h.pvalue) + "\t" + format("%.3g", h.qvalue) +
           "\t" + matched(texts[h.sequence], h, m.width) + "\n";
  }
  return out;
}

std::string bedtable(const scanresult& r, const std::vector<scanmatrix>& matrices,
                     const std::vector<std::string>& names) {
  std::string out;
  for (const scanhit& h : r.hits) {
    const scanmatrix& m = matrices[h.motif];
    const double score = h.pvalue > 0 ? std::min(1000.0, std::round(-10.0 * std::log10(h.pvalue))) : 1000.0;
    std::string name = field(m.id);
    for (char& c : name)
      if (c == ' ') c = '_';
    out += field(names[h.sequence]) + "\t" + std::to_string(h.start) + "\t" + std::to_string(h.start + m.width) +
           "\t" + name + "\t" + std::to_string(static_cast<int>(score)) + "\t" + (h.reverse ? "-" : "+") + "\n";
  }
  return out;
}

}  // namespace scanner
