#include "primitives.h"

namespace finder {

int chartoint(char c) {
  switch (c) {
    case 'a': case 'A': return 0;
    case 'c': case 'C': return 1;
    case 'g': case 'G': return 2;
    case 't': case 'T': return 3;
    case '$': return 4;
    default: return -1;
  }
}

char inttochar(int code) {
  switch (code) {
    case 0: return 'A';
    case 1: return 'C';
    case 2: return 'G';
    default: return 'T';
  }
}

char revcomp(char c) {
  switch (c) {
    case 'a': case 'A': return 'T';
    case 'c': case 'C': return 'G';
    case 'g': case 'G': return 'C';
    case 't': case 'T': return 'A';
    default: return c;
  }
}

std::string reversepat(const std::string& oligo) {
  std::string out(oligo.size(), ' ');
  const std::size_t n = oligo.size();
  for (std::size_t d = 0; d < n; ++d) out[d] = revcomp(oligo[n - 1 - d]);
  return out;
}

int pattolong(const std::string& oligo) {
  unsigned code = 0;
  for (char c : oligo) code = code * 4u + static_cast<unsigned>(chartoint(c));
  return static_cast<int>(code);
}

int hamming(const std::string& a, const std::string& b, int limit) {
  int count = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && ++count > limit) return 1;
  }
  return 0;
}

int isvalid(char c) { return c == 'A' || c == 'C' || c == 'G' || c == 'T'; }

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
