/*
 * Builds the reverse complement by reading the input backwards, so that aacg gives CGTT.
 */
#include "oligoletters.h"

#include "alphabet.h"

namespace oligoscan {

std::string revpattern(const std::string& s) {
  const std::size_t n = s.size();
  std::string out(n, ' ');
  for (std::size_t i = 0; i < n; ++i) out[i] = mokaru::complementupper(s[n - 1 - i]);
  return out;
}

}  // namespace oligoscan
