#include "bothstrands.h"

#include <algorithm>

#include "expectedfreq.h"

namespace finder {

double compfreqswithcheck(const freqtables& t, const std::string& pattern, const std::string& mask,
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

double newtwmerswithcheck(const freqtables& t, const std::string& pattern, const std::string& mask,
                          int e, const std::string& other) {
  std::vector<int> pos = detail::freepositions(mask, 12);
  e = std::min(e, static_cast<int>(pos.size()));  // a mask holds at least e free positions
  pos.resize(e);
  return detail::twelvetotal(t, detail::oligocode(pattern), {pos}, e, true,
                             detail::oligocode(other));
}

double exactfreqswithcheck(const freqtables& t, const std::string& pattern, int e,
                           const std::string& other) {
  const int W = static_cast<int>(pattern.size());
  const unsigned code = detail::oligocode(pattern);
  const unsigned othercode = detail::oligocode(other);
  switch (W) {
    case 6:
      if (e == 0) return pattern == other ? 0.0 : t.sixmers[code];
      // No exclusion at W = 6 with one mismatch: the plain model's value.
      if (e == 1) return exactfreqs(t, pattern, 1);
      return uncovered;
    case 8:
    case 10: {
      const double* table = W == 8 ? t.eightmers.data() : t.tenmers.data();
      if (e < 0 || e > (W == 8 ? 2 : 3)) return uncovered;
      if (e == 0) {
        // No exclusion at W = 10 with no mismatch, even for a palindrome.
        if (W == 8 && pattern == other) return 0.0;
        return table[code];
      }
      return detail::masktotal(table, W, code, maskpositions(W, e), e, othercode);
    }
    case 12: {
      if (e < 0 || e > 4) return uncovered;
      return detail::twelvetotal(t, code, maskpositions(12, e), e, true, othercode);
    }
    default:
      return uncovered;
  }
}

}  // namespace finder
