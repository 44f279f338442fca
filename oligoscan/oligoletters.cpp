/*
 * Translates single letters into nucleotide codes and complements, and builds a reverse complement
 * by reading a text from its end.
 */
#include "oligoletters.h"

#include "alphabet.h"

namespace oligoscan {

namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

int chartoint(char c) {
  if (c == '$') return 4;
  // basecode takes either case, so this range test keeps upper case out.
  if (c < 'a' || c > 'z') return -1;
  const int b = mokaru::basecode(c);
  return b == mokaru::otherbase ? -1 : b;
}

char revcomp(char c) { return mokaru::complementletter(c, upper(c)); }

std::string revpattern(const std::string& s) {
  const std::size_t n = s.size();
  std::string out(n, ' ');
  for (std::size_t i = 0; i < n; ++i) out[i] = revcomp(s[n - 1 - i]);
  return out;
}

}  // namespace oligoscan
