#include "bothstrands.h"

#include <algorithm>

#include "expectedfreq.h"

namespace finder {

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
