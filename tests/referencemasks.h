// The background sums over one mask, as the expected frequency's rules
// state them for a single mask: kept for the tests, which check each rule on
// its own; the search sums over every mask at once (exactfreqs,
// exactfreqswithcheck).
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "bothstrands.h"
#include "expectedfreq.h"

namespace finder {

// Sum of P8 (length 8) or P10 (length 10) over the 4^w oligos of the mask ("*"
// marks a free position); 0 for any other length.
inline double compfreqs(const freqtables& t, const std::string& pattern, const std::string& mask, int w) {
  const int W = static_cast<int>(pattern.size());
  std::vector<int> pos = detail::freepositions(mask, W);
  pos.resize(std::min<std::size_t>(pos.size(), w));
  const unsigned code = detail::oligocode(pattern);
  if (W == 8) return detail::masktotal(t.eightmers.data(), W, code, {pos});
  if (W == 10) return detail::masktotal(t.tenmers.data(), W, code, {pos});
  return 0.0;
}

// The same over sixmers for a 6-mer.
inline double compsix(const freqtables& t, const std::string& pattern, const std::string& mask, int w) {
  std::vector<int> pos = detail::freepositions(mask, 6);
  pos.resize(std::min<std::size_t>(pos.size(), w));
  return detail::masktotal(t.sixmers.data(), 6, detail::oligocode(pattern), {pos});
}

// Probability of a 12-mer, extended from the 10-mer table on both sides.
inline double tentotwelve(const freqtables& t, const std::string& twelvemer) {
  return detail::p12(t, detail::oligocode(twelvemer));
}

// Sum of P12 over the oligos of the mask that differ from P at every one of
// its first e free positions.
inline double newtwmers(const freqtables& t, const std::string& P, const std::string& mask, int e) {
  std::vector<int> pos = detail::freepositions(mask, 12);
  e = std::min(e, static_cast<int>(pos.size()));  // a mask holds at least e free positions
  pos.resize(e);
  return detail::twelvetotal(t, detail::oligocode(P), {pos}, e);
}

// compfreqs, counting only oligos more than w mismatches away from `other`.
inline double compfreqswithcheck(const freqtables& t, const std::string& pattern, const std::string& mask,
                                 int w, const std::string& other) {
  const int W = static_cast<int>(pattern.size());
  std::vector<int> pos = detail::freepositions(mask, W);
  pos.resize(std::min<std::size_t>(pos.size(), w));
  const unsigned code = detail::oligocode(pattern);
  const unsigned othercode = detail::oligocode(other);
  if (W == 8) return detail::masktotal(t.eightmers.data(), W, code, {pos}, w, othercode);
  if (W == 10) return detail::masktotal(t.tenmers.data(), W, code, {pos}, w, othercode);
  return 0.0;
}

// newtwmers with the exclusion test at the deepest level and an untested
// P12(pattern) term for e >= 2.
inline double newtwmerswithcheck(const freqtables& t, const std::string& pattern, const std::string& mask,
                                 int e, const std::string& other) {
  std::vector<int> pos = detail::freepositions(mask, 12);
  e = std::min(e, static_cast<int>(pos.size()));  // a mask holds at least e free positions
  pos.resize(e);
  return detail::twelvetotal(t, detail::oligocode(pattern), {pos}, e, true,
                             detail::oligocode(other));
}

}  // namespace finder
