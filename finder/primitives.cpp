/*
 * Stateless helpers that reverse-complement and encode oligo text and vet letters and search
 * settings.
 */
#include "primitives.h"

#include "alphabet.h"

namespace finder {

std::string reversepat(const std::string& oligo) {
  std::string out(oligo.size(), ' ');
  const std::size_t n = oligo.size();
  for (std::size_t d = 0; d < n; ++d) out[d] = mokaru::complementorsame(oligo[n - 1 - d]);
  return out;
}

int pattolong(const std::string& oligo) {
  unsigned code = 0;
  // Unsigned arithmetic wraps: past 16 letters the leading ones drop out.
  for (char c : oligo) code = code * 4u + static_cast<unsigned>(mokaru::codeanycase(c));
  return static_cast<int>(code);
}

int isvalid(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

// Lengths 8 and 10 admit one mismatch more than coverede returns; lowerrow gives that level the
// uncovered value.
int checkmotifanderror(int winlen, int errors) {
  if (errors < 0) return 0;
  switch (winlen) {
    case 6: return errors <= 1;
    case 8: return errors <= 3;
    case 10: return errors <= 4;
    case 12: return errors <= 4;
    default: return 0;
  }
}

}  // namespace finder
